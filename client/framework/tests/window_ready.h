#pragma once
// For fixtures that run an application's event loop on a thread of their own: whether its
// window came up, told once, by the web view's creation or by the loop's end if that comes
// first, so that a loop that ends early fails the test instead of leaving it waiting.

#include <future>
#include <memory>
#include <mutex>
#include <type_traits>

#include "framework/app.h"

namespace framework::fakes {

class WindowReady {
  public:
    // From the window-event listener, once the web view the fixture waits for exists.
    void created() { settle(true); }
    // From the loop's thread, once run() has returned.
    void loop_ended() { settle(false); }
    // Waits for either; true when the web view came first. Once only.
    bool wait() { return told_.get(); }

  private:
    void settle(bool created) {
        std::call_once(once_, [&] { ready_.set_value(created); });
    }

    std::once_flag once_;
    std::promise<bool> ready_;
    std::future<bool> told_ = ready_.get_future();
};

// Runs `task` on `handle`'s event loop and returns what it returns. A task that the loop
// drops, having ended, breaks its promise: that ends the wait with std::future_error.
template <class Task>
auto run_on_loop(const framework::AppHandle& handle, Task task) {
    using Value = decltype(task());
    auto result = std::make_shared<std::promise<Value>>();
    auto future = result->get_future();
    // The task alone holds the promise.
    handle.post([task = std::move(task), result = std::move(result)]() mutable {
        if constexpr (std::is_void_v<Value>) {
            task();
            result->set_value();
        } else {
            result->set_value(task());
        }
    });
    return future.get();
}

}  // namespace framework::fakes
