#include "framework/task_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

namespace framework {
namespace {

TEST(TaskPoolTest, RunsEverySpawnedTaskOffTheCallingThreadBeforeItEnds) {
    std::atomic<int> ran{0};
    std::atomic<bool> on_caller{false};
    auto caller = std::this_thread::get_id();
    {
        TaskPool pool(2);
        for (int i = 0; i < 100; ++i) {
            pool.spawn([&] {
                if (std::this_thread::get_id() == caller) on_caller = true;
                ++ran;
            });
        }
    }
    EXPECT_EQ(ran, 100);
    EXPECT_FALSE(on_caller);
}

}  // namespace
}  // namespace framework
