#include "framework/event_loop.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace framework
