#include <condition_variable>

#include "framework/event_loop.h"

namespace framework {

struct EventLoop::Waiter {
    std::condition_variable ready;
};

EventLoop::EventLoop() : waiter_(std::make_unique<Waiter>()) {}

EventLoop::~EventLoop() = default;

// Notifies under the lock: once the loop has seen the task or the end, its owner may destroy
// it, and a notification after the unlock would touch a destroyed condition variable.
void EventLoop::wake(const std::lock_guard<std::mutex>&) {
    waiter_->ready.notify_all();
}

void EventLoop::serve() {
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            waiter_->ready.wait(lock, [this] { return ended_ || !tasks_.empty(); });
        }
        auto task = take();
        if (!task) return;
        (*task)();
    }
}

}  // namespace framework
