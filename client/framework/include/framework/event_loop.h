#pragma once
// The application's event loop: one queue of work, run one item at a time on the thread that
// calls run() (the main thread). On Windows run() is that thread's message loop, so that the
// windows it owns are served between tasks and every call into them happens on their thread.

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace framework {

class EventLoop {
  public:
    using Task = std::function<void()>;

    EventLoop();
    ~EventLoop();

    // Safe from any thread. Tasks run in the order they were posted, so the tasks one thread
    // posts run in its order. Returns false, dropping the task, once the loop has ended.
    bool post(Task task);

    // Runs tasks until quit(); tasks still queued then are dropped.
    void run();

    // Safe from any thread, also from a task.
    void quit();

    // Whether the caller is the thread inside run().
    bool on_loop_thread() const { return loop_thread_.load() == std::this_thread::get_id(); }

  private:
    // The platform's way of waiting for work: a condition variable, or a message window.
    struct Waiter;

    // Called with the lock held, after a task or the end was queued.
    void wake(const std::lock_guard<std::mutex>& held);
    // Waits for tasks and runs them, until the end.
    void serve();
    // The next task, or none once the loop has ended (then the queue is emptied). Locks.
    std::optional<Task> take();

    std::mutex mutex_;  // guards the members below; never held while a task runs
    std::deque<Task> tasks_;
    bool ended_ = false;
    std::unique_ptr<Waiter> waiter_;
    std::atomic<std::thread::id> loop_thread_{};
};

}  // namespace framework
