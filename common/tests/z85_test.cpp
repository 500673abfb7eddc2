/*
 * Checks that z85_encode turns each four bytes into five characters. Lengths that are not a
 * multiple of four are refused with an error naming that rule, and an empty input gives an empty
 * string.
 */
#include "common/z85.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(Z85, EncodesTheRfcExample) {
    const std::vector<std::uint8_t> bytes = {0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B};
    const auto encoded = common::z85_encode(bytes);
    ASSERT_TRUE(encoded);
    EXPECT_EQ(*encoded, "HelloWorld");
}

TEST(Z85, SixteenBytesGiveTwentyCharacters) {
    const std::vector<std::uint8_t> zeros(16, 0), ones(16, 0xFF);
    EXPECT_EQ(*common::z85_encode(zeros), "00000000000000000000");
    EXPECT_EQ(*common::z85_encode(ones), "%nSc0%nSc0%nSc0%nSc0");
}

TEST(Z85, RefusesLengthsThatAreNotAMultipleOfFour) {
    // Lengths 5 and 15 show that a partial group after whole groups is refused too, not only
    // inputs shorter than one group.
    for (std::size_t size : {1u, 2u, 3u, 5u, 15u}) {
        const std::vector<std::uint8_t> bytes(size, 1);
        const auto encoded = common::z85_encode(bytes);
        ASSERT_FALSE(encoded) << size;
        EXPECT_NE(encoded.error().message.find("multiple of 4"), std::string::npos);
    }
    EXPECT_EQ(*common::z85_encode({}), "");
}

}  // namespace
