// Compares lower-casing with ICU's root-locale full mapping over every code point, alone and
// in the contexts that decide between the two small sigmas.

#include <unicode/ustring.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/unicode_case.h"
#include "common/utf.h"

namespace {

std::u16string icu_lower(const std::u16string& text) {
    std::u16string lower(text.size() * 3 + 4, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length =
        u_strToLower(lower.data(), static_cast<int32_t>(lower.size()), text.data(),
                     static_cast<int32_t>(text.size()), "", &status);
    EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
    lower.resize(static_cast<std::size_t>(length));
    return lower;
}

TEST(ToLowerCaseAgainstIcu, AgreesOnEveryCodePoint) {
    // X stands for the code point under test: alone, before a sigma, after a word-final one,
    // and between a cased letter and a sigma on either side.
    const std::u32string contexts[] = {U"X", U"X\u03A3", U"A\u03A3X", U"AX\u03A3", U"A\u03A3Xa"};
    std::vector<std::string> mismatches;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        for (std::u32string text : contexts) {
            const std::size_t x = text.find(U'X');
            text[x] = c;
            const std::string utf8 = common::utf32_to_utf8(text);
            const std::u16string ours = common::utf8_to_utf16(common::to_lower_case(utf8));
            if (ours != icu_lower(common::utf8_to_utf16(utf8)) && mismatches.size() < 20) {
                char where[48];
                std::snprintf(where, sizeof where, "U+%04X at %zu of %zu", unsigned{c}, x,
                              text.size());
                mismatches.push_back(where);
            }
        }
    }
    EXPECT_TRUE(mismatches.empty()) << ::testing::PrintToString(mismatches);
}

}  // namespace
