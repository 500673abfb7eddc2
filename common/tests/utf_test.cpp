/*
 * Tests the UTF conversions in common/utf.h against fixed input and expected byte strings. Every
 * invalid unit or byte is expected to come out as the replacement character; in UTF-8 that is the
 * three bytes EF BF BD. The cases cover surrogate pairs and unpaired surrogates in UTF-16,
 * ill-formed UTF-8 in decoding and sanitizing, and an out-of-range UTF-32 value.
 */
#include "common/utf.h"

#include <gtest/gtest.h>

namespace {

using common::utf16_to_utf8;

TEST(Utf16ToUtf8, DecodesPairsAndReplacesUnpairedSurrogates) {
    struct Case {
        std::u16string input;
        std::string expected;
    };
    // Lone surrogates cannot be written as escapes in a u"" literal, so those inputs are brace
    // lists of code units.
    const Case cases[] = {
        {u"", ""},
        {u"abc", "abc"},
        {u"\u00E1\u03A3\u20AC", "\xC3\xA1\xCE\xA3\xE2\x82\xAC"},
        {{0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"},              // a valid pair
        {{0xD83D}, "\xEF\xBF\xBD"},                          // lead at the end
        {{0xD83D, u'a'}, "\xEF\xBF\xBD" "a"},                // lead then a plain unit
        {{0xD83D, 0xD83D, 0xDE00}, "\xEF\xBF\xBD\xF0\x9F\x98\x80"},  // lead then a pair
        {{0xDE00}, "\xEF\xBF\xBD"},                          // lone trail
        {{0xDE00, 0xD83D}, "\xEF\xBF\xBD\xEF\xBF\xBD"},      // reversed pair
        {{u'x', 0xDBFF, 0xDFFF}, "x\xF4\x8F\xBF\xBF"},       // U+10FFFF
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf16_to_utf8(c.input), c.expected);
    }
}

// The first check needs a four-byte sequence to become a surrogate pair. The second needs a byte
// that can start no sequence to become one replacement unit.
TEST(Utf8ToUtf16, RoundTripsAndReplacesIllFormedBytes) {
    EXPECT_EQ(common::utf8_to_utf16("a\xF0\x9F\x98\x80"), (std::u16string{u'a', 0xD83D, 0xDE00}));
    EXPECT_EQ(common::utf8_to_utf16("\xFF"), u"\uFFFD");
}

// Truncated but valid prefixes are replaced once as a run. Overlong forms, encoded surrogates and
// values above U+10FFFF are replaced once per byte, because no byte after the first can continue a
// valid sequence.
TEST(Utf8Sanitize, ReplacesEachMaximalSubpart) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"plain", "plain"},
        {"\x80", "\xEF\xBF\xBD"},
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},              // overlong: each byte
        {"\xE2\x82", "\xEF\xBF\xBD"},                          // truncated: one
        {"\xE2\x82x", "\xEF\xBF\xBDx"},
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // encoded surrogate
        {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // > U+10FFFF
        {"\xF0\x9F\x98", "\xEF\xBF\xBD"},
        {"%\xC3\xA1", "%\xC3\xA1"},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(common::utf8_sanitize(input), expected);
    }
}

TEST(Utf32, EncodesAndDecodes) {
    EXPECT_EQ(common::utf8_to_utf32("a\xC3\xA1"), U"a\u00E1");
    EXPECT_EQ(common::utf32_to_utf8(U"\u00E1\U0001F600"), "\xC3\xA1\xF0\x9F\x98\x80");
    // 0x110000 is one past the highest code point, so it is encoded as a replacement character
    // rather than as four bytes.
    EXPECT_EQ(common::utf32_to_utf8(std::u32string{0x110000}), "\xEF\xBF\xBD");
}

}  // namespace
