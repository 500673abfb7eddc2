#pragma once
// The application's event loop: one queue of work, run one item at a time on the thread that
// calls run() (the main thread).

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace framework {

class EventLoop {
  public:
    using Task = std::function<void()>;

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
    std::mutex mutex_;  // guards the members below; never held while a task runs
    std::condition_variable wake_;
    std::deque<Task> tasks_;
    bool ended_ = false;
    std::atomic<std::thread::id> loop_thread_{};
};

}  // namespace framework
