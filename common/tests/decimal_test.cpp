/*
 * Checks that parse_u32_decimal accepts only an optional single "+" followed by decimal digits,
 * with any number of leading zeros, whose value fits in 32 bits. It rejects signs other than "+",
 * whitespace, other bases and notations, and overflow.
 */
#include "common/decimal.h"

#include <gtest/gtest.h>

namespace common {
namespace {

TEST(ParseU32Decimal, AcceptsAnOptionalPlusAndDigits) {
    struct Case {
        std::string_view text;
        std::uint32_t value;
    };
    for (const Case& c : {
             Case{"0", 0},
             Case{"7", 7},
             Case{"+7", 7},
             Case{"007", 7},
             Case{"4294967295", 4294967295u},
             Case{"00000000000000000000004294967295", 4294967295u},
         }) {
        EXPECT_EQ(parse_u32_decimal(c.text), c.value) << c.text;
    }
}

TEST(ParseU32Decimal, RejectsEverythingElse) {
    for (const std::string_view text :
         {"", "+", "-7", "-0", "7.0", "4294967296", "99999999999999999999999", " 7", "7 ", "++7",
          "0x7", "\t7", "1e3", "+-7"}) {
        EXPECT_EQ(parse_u32_decimal(text), std::nullopt) << text;
    }
    // The string view's length counts the embedded NUL, so the parser sees a trailing non-digit
    // and must reject it.
    EXPECT_EQ(parse_u32_decimal(std::string_view("7\0", 2)), std::nullopt);
}

}  // namespace
}  // namespace common
