#include "platform/random_source.h"

#include <gtest/gtest.h>

#include <vector>

namespace platform {
namespace {

TEST(RandomSourceTest, FillsBuffersOfAnySize) {
    std::vector<std::uint8_t> empty;
    EXPECT_TRUE(fill_random(empty));
    std::vector<std::uint8_t> a(4096), b(4096);
    ASSERT_TRUE(fill_random(a));
    ASSERT_TRUE(fill_random(b));
    EXPECT_NE(a, b);
    EXPECT_NE(a, std::vector<std::uint8_t>(4096, 0));
}

}  // namespace
}  // namespace platform
