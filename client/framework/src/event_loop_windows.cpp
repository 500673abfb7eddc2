#include <windows.h>

#include <cstdio>

#include "framework/event_loop.h"

namespace framework {

namespace {

constexpr UINT kWakeMessage = WM_APP + 1;
constexpr wchar_t kWakeWindowClass[] = L"TessoviEventLoopWake";

}  // namespace

// A message-only window of the loop thread: a posted task wakes the thread's message loop
// through it, and tasks run from its window procedure, so they also run while a window of the
// thread is in a modal loop (moved or resized by the user).
struct EventLoop::Waiter {
    HWND window = nullptr;  // set while run() serves; guarded by the loop's mutex
    bool woken = false;     // a wake message is on its way; guarded by the loop's mutex

    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
        if (message == WM_NCCREATE) {
            auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
            SetWindowLongPtrW(window, GWLP_USERDATA,
                              reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        } else if (message == kWakeMessage) {
            run_one(*reinterpret_cast<EventLoop*>(GetWindowLongPtrW(window, GWLP_USERDATA)));
            return 0;
        }
        return DefWindowProcW(window, message, wparam, lparam);
    }

    // One task per wake message, so the thread's own messages are served between tasks.
    static void run_one(EventLoop& loop) {
        auto task = loop.take();
        {
            std::lock_guard lock(loop.mutex_);
            loop.waiter_->woken = false;
            if (loop.ended_) {
                PostQuitMessage(0);
                return;
            }
            if (!loop.tasks_.empty()) loop.wake(lock);
        }
        if (task) (*task)();
    }
};

EventLoop::EventLoop() : waiter_(std::make_unique<Waiter>()) {}

EventLoop::~EventLoop() = default;

void EventLoop::wake(const std::lock_guard<std::mutex>&) {
    if (waiter_->window && !waiter_->woken) {
        waiter_->woken = PostMessageW(waiter_->window, kWakeMessage, 0, 0) != 0;
    }
}

void EventLoop::serve() {
    static const ATOM window_class = [] {
        WNDCLASSEXW description{};
        description.cbSize = sizeof description;
        description.lpfnWndProc = &Waiter::procedure;
        description.hInstance = GetModuleHandleW(nullptr);
        description.lpszClassName = kWakeWindowClass;
        return RegisterClassExW(&description);
    }();
    HWND window = window_class
                      ? CreateWindowExW(0, kWakeWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                        nullptr, GetModuleHandleW(nullptr), this)
                      : nullptr;
    if (window) {
        {
            std::lock_guard lock(mutex_);
            waiter_->window = window;
            wake(lock);  // for the tasks queued before the loop ran, or its end
        }
        MSG message;
        while (GetMessageW(&message, nullptr, 0, 0) > 0) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    } else {
        std::fprintf(stderr, "event loop: no message window (error %lu)\n", GetLastError());
    }
    {
        // Whoever posted the quit message, or if no message can ever arrive, the loop has
        // ended: later posts fail and the queued tasks are dropped, rather than waiting forever.
        std::lock_guard lock(mutex_);
        waiter_->window = nullptr;
        ended_ = true;
        tasks_.clear();
    }
    if (window) DestroyWindow(window);
}

}  // namespace framework
