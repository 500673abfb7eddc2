#include "framework/event_loop.h"

namespace framework {

bool EventLoop::post(Task task) {
    std::lock_guard lock(mutex_);
    if (ended_) return false;
    tasks_.push_back(std::move(task));
    wake(lock);
    return true;
}

void EventLoop::run() {
    loop_thread_ = std::this_thread::get_id();
    struct Leave {
        std::atomic<std::thread::id>& thread;
        ~Leave() { thread = std::thread::id(); }
    } leave{loop_thread_};
    serve();
}

void EventLoop::quit() {
    std::lock_guard lock(mutex_);
    ended_ = true;
    wake(lock);
}

std::optional<EventLoop::Task> EventLoop::take() {
    std::lock_guard lock(mutex_);
    if (ended_) {
        tasks_.clear();
        return std::nullopt;
    }
    if (tasks_.empty()) return std::nullopt;
    Task task = std::move(tasks_.front());
    tasks_.pop_front();
    return task;
}

}  // namespace framework
