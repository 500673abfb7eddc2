#include "framework/event_loop.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <map>
#include <thread>
#include <vector>

namespace framework {
namespace {

TEST(EventLoopTest, RunsEachThreadsTasksInItsOrderOnTheLoopThread) {
    EventLoop loop;
    constexpr int kThreads = 4;
    constexpr int kTasks = 500;
    std::map<int, std::vector<int>> seen;  // touched on the loop thread only
    int finished = 0;
    auto loop_thread = std::this_thread::get_id();
    bool all_on_loop = true;

    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t) {
        posters.emplace_back([&, t] {
            for (int i = 0; i < kTasks; ++i) {
                loop.post([&, t, i] {
                    all_on_loop = all_on_loop && std::this_thread::get_id() == loop_thread;
                    seen[t].push_back(i);
                    if (i == kTasks - 1 && ++finished == kThreads) loop.quit();
                });
            }
        });
    }
    loop.run();
    for (auto& poster : posters) poster.join();

    EXPECT_TRUE(all_on_loop);
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(seen[t].size(), static_cast<std::size_t>(kTasks));
        for (int i = 0; i < kTasks; ++i) ASSERT_EQ(seen[t][i], i) << "thread " << t;
    }
}

TEST(EventLoopTest, EndsOnQuitAndRefusesLaterTasks) {
    EventLoop loop;
    bool after_quit_ran = false;
    loop.post([&] { loop.quit(); });
    loop.post([&] { after_quit_ran = true; });
    loop.run();
    EXPECT_FALSE(after_quit_ran);
    EXPECT_FALSE(loop.post([] {}));
}

#ifdef _WIN32
// The loop is the thread's message loop: the thread's windows get their messages between
// tasks, and tasks keep running inside a nested message loop (a window being moved or resized).
TEST(EventLoopTest, IsTheThreadsMessageLoopOnWindows) {
    static int received = 0;
    WNDCLASSW description{};
    description.lpfnWndProc = [](HWND window, UINT message, WPARAM w, LPARAM l) -> LRESULT {
        if (message == WM_APP + 7) ++received;
        return DefWindowProcW(window, message, w, l);
    };
    description.hInstance = GetModuleHandleW(nullptr);
    description.lpszClassName = L"EventLoopTestWindow";
    ASSERT_NE(RegisterClassW(&description), 0);
    HWND window = CreateWindowExW(0, description.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                  nullptr, description.hInstance, nullptr);
    ASSERT_NE(window, nullptr);

    EventLoop loop;
    int received_before_next_task = -1;
    bool nested_task_ran = false;
    loop.post([&] {
        PostMessageW(window, WM_APP + 7, 0, 0);
        loop.post([&] { received_before_next_task = received; });
    });
    loop.post([&] {
        std::thread poster([&] { loop.post([&] { nested_task_ran = true; }); });
        MSG message;
        while (!nested_task_ran && GetMessageW(&message, nullptr, 0, 0) > 0) {
            DispatchMessageW(&message);
        }
        poster.join();
        loop.quit();
    });
    loop.run();
    DestroyWindow(window);

    EXPECT_EQ(received_before_next_task, 1);
    EXPECT_TRUE(nested_task_ran);
}
#endif

}  // namespace
}  // namespace framework
