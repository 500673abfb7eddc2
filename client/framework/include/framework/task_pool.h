#pragma once
// A small pool of worker threads for the framework's asynchronous commands.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace framework {

// Owns its workers: they start with the pool and are joined when it ends, after every task
// already spawned has run.
class TaskPool {
  public:
    explicit TaskPool(unsigned worker_count);
    ~TaskPool();
    TaskPool(const TaskPool&) = delete;
    TaskPool& operator=(const TaskPool&) = delete;

    // Safe from any thread. Tasks start in spawn order; with more than one worker they may
    // finish in any order.
    void spawn(std::function<void()> task);

  private:
    void work();

    std::mutex mutex_;  // guards the members below; never held while a task runs
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace framework
