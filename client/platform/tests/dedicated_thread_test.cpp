#include "platform/dedicated_thread.h"

#include <gtest/gtest.h>

#include <array>
#include <thread>

namespace {

// Deeper than a default-sized stack (1 MiB on Windows), well within 8 MiB.
std::size_t use_stack(std::size_t depth) {
    std::array<volatile char, 4096> frame{};
    frame[0] = static_cast<char>(depth);
    return depth == 0 ? frame[0] : use_stack(depth - 1) + frame[0];
}

TEST(DedicatedThread, RunsTheBodyOnItsOwnThreadAndWaitsForIt) {
    const auto caller = std::this_thread::get_id();
    std::thread::id body_thread;
    std::size_t used = 0;
    const auto ran =
        platform::run_on_dedicated_thread("generated morvy context creation", 8u << 20, [&] {
            body_thread = std::this_thread::get_id();
            used = use_stack(1000);  // about 4 MiB of frames
        });
    ASSERT_TRUE(ran) << ran.error().describe();
    EXPECT_NE(body_thread, caller);
    EXPECT_GT(used, 0u);
}

}  // namespace
