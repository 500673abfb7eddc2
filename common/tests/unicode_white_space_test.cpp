#include "common/unicode_white_space.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(IsWhiteSpace, HoldsForExactlyTheWhiteSpaceSet) {
    std::set<char32_t> expected = {0x0020, 0x0085, 0x00A0, 0x1680, 0x2028,
                                   0x2029, 0x202F, 0x205F, 0x3000};
    for (char32_t c = 0x0009; c <= 0x000D; ++c) expected.insert(c);
    for (char32_t c = 0x2000; c <= 0x200A; ++c) expected.insert(c);
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        EXPECT_EQ(common::is_white_space(c), expected.count(c) == 1) << std::hex << unsigned{c};
    }
    EXPECT_FALSE(common::is_white_space(0x110000));
}

TEST(TrimWhiteSpace, RemovesWhiteSpaceAtBothEndsOnly) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"", ""},
        {"main", "main"},
        {"  a  b\t c  ", "a  b\t c"},
        {" \t\n\v\f\r\u00A0\u3000\u1680 ", ""},
        {"\u2000\u200A title \u2028\u2029\u202F\u205F\xC2\x85", "title"},
        {"\u00A0\u00E1\u00A0", "\u00E1"},
        // Format characters and the Mongolian vowel separator are not white space.
        {"\u200Bx\u200B", "\u200Bx\u200B"},
        {"\uFEFFx", "\uFEFFx"},
        {"\u180Ex\u180E", "\u180Ex\u180E"},
        // A stray continuation byte is U+FFFD, not U+0085, and stays as it was.
        {" \x85 ", "\x85"},
        {" x\xFF ", "x\xFF"},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(common::trim_white_space(input), expected) << input;
    }
}

}  // namespace
