#include "common/unicode_alphanumeric.h"

#include <gtest/gtest.h>

namespace {

TEST(IsAlphanumeric, HoldsForLettersAndDigitsOfEveryScript) {
    for (char32_t c = 0; c < 0x80; ++c) {
        const bool ascii =
            (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9');
        EXPECT_EQ(common::is_alphanumeric(c), ascii) << std::hex << unsigned{c};
    }
    const char32_t yes[] = {
        U'\u00E1',     U'\u00C7',
        U'\u00F5',  // accented Latin letters
        U'\u0416',     U'\u05D0',
        U'\u4E2D',  // Cyrillic, Hebrew, Han
        U'\u0663',     U'\u096A',
        U'\uFF11',  // Arabic-Indic, Devanagari and full-width digits
        U'\u2163',     U'\u00B2',
        U'\u00BD',      // a Roman numeral (Nl), superscript two and a half (No)
        U'\U00020000',  // a Han ideograph beyond the basic plane
    };
    for (char32_t c : yes) EXPECT_TRUE(common::is_alphanumeric(c)) << std::hex << unsigned{c};
    const char32_t no[] = {U'\u00A0', U'\u3000', U'\u00B7',     U'\u2014',
                           U'\u20AC', U'\uFFFD', U'\U0001F600', 0x110000};
    for (char32_t c : no) EXPECT_FALSE(common::is_alphanumeric(c)) << std::hex << unsigned{c};
}

}  // namespace
