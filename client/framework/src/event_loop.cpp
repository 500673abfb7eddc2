#include "framework/event_loop.h"

namespace framework {

// Both notify under the lock: once the loop has seen the task or the end, its owner may
// destroy it, and a notification after the unlock would touch a destroyed condition variable.
bool EventLoop::post(Task task) {
    std::lock_guard lock(mutex_);
    if (ended_) return false;
    tasks_.push_back(std::move(task));
    wake_.notify_one();
    return true;
}

void EventLoop::run() {
    loop_thread_ = std::this_thread::get_id();
    struct Leave {
        std::atomic<std::thread::id>& thread;
        ~Leave() { thread = std::thread::id(); }
    } leave{loop_thread_};
    for (;;) {
        Task task;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return ended_ || !tasks_.empty(); });
            if (ended_) {
                tasks_.clear();
                return;
            }
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        task();
    }
}

void EventLoop::quit() {
    std::lock_guard lock(mutex_);
    ended_ = true;
    wake_.notify_all();
}

}  // namespace framework
