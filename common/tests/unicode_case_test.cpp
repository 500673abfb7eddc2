#include "common/unicode_case.h"

#include <gtest/gtest.h>

namespace {

using common::to_lower_case;

struct Case {
    const char* input;
    const char* expected;
};

TEST(ToLowerCase, MapsEachCharacterFully) {
    const Case cases[] = {
        {"", ""},
        {"Hello, World 123!", "hello, world 123!"},
        {"already lower", "already lower"},
        {"\u00C1GUA \u00C9 \u00C7\u00C3O", "\u00E1gua \u00E9 \u00E7\u00E3o"},  // ÁGUA É ÇÃO
        {"\u00E1", "\u00E1"},
        {"I", "i"},                                        // no Turkish dotless i
        {"\u0130stanbul", "i\u0307stanbul"},               // İ expands to i + dot above
        {"\u01C5", "\u01C6"},                              // title case Dž
        {"\u212A\u212B", "k\u00E5"},                       // Kelvin and Ångström signs
        {"\u023A", "\u2C65"},                              // the UTF-8 form grows
        {"\u2C6F", "\u0250"},                              // ... and shrinks
        {"\u216B", "\u217B"},                              // Roman numeral twelve
        {"\uFF21\uFF22", "\uFF41\uFF42"},                  // full-width letters
        {"\u13A0\u13F0", "\uAB70\u13F8"},                  // Cherokee
        {"\u1C90", "\u10D0"},                              // Georgian Mtavruli
        {"\U00010400\U00010427", "\U00010428\U0001044F"},  // Deseret
        {"\U0001E900", "\U0001E922"},                      // Adlam
        {"\u00DF\uFB01", "\u00DF\uFB01"},                  // only upper-casing expands these
        {"\U0001F600 \u4E2D", "\U0001F600 \u4E2D"},        // uncased
    };
    for (const auto& c : cases) {
        EXPECT_EQ(to_lower_case(c.input), c.expected) << c.input;
    }
}

TEST(ToLowerCase, ChoosesFinalSigmaAtTheEndOfAWord) {
    const Case cases[] = {
        {"\u03A3", "\u03C3"},                                      // alone
        {"\u039F\u0394\u039F\u03A3", "\u03BF\u03B4\u03BF\u03C2"},  // ΟΔΟΣ
        {"\u03A3\u0391", "\u03C3\u03B1"},                          // first in a word
        {"\u0391\u03A3\u0391", "\u03B1\u03C3\u03B1"},              // inside a word
        {"\u0391\u03A3.", "\u03B1\u03C2."},
        {"\u0391\u03A3\u03A3", "\u03B1\u03C3\u03C2"},
        {"A\u03A3", "a\u03C2"},  // any cased letter counts
        {"1\u03A3", "1\u03C3"},  // a digit is not cased
        // Case-ignorable characters are looked through on both sides.
        {"\u0391'\u03A3", "\u03B1'\u03C2"},
        {"\u0391\u0301\u03A3", "\u03B1\u0301\u03C2"},
        {"\u0391\u03A3\u0301", "\u03B1\u03C2\u0301"},
        {"\u0391\u03A3'\u0391", "\u03B1\u03C3'\u03B1"},
        {"\u0391\u03A3\u0301\u00AD\u0392", "\u03B1\u03C3\u0301\u00AD\u03B2"},
        {"'\u03A3", "'\u03C3"},
        // Characters that are neither stop the search.
        {"\u0391 '\u03A3", "\u03B1 '\u03C3"},
        {"\u0391\u03A3 \u0392", "\u03B1\u03C2 \u03B2"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(to_lower_case(c.input), c.expected) << c.input;
    }
}

TEST(ToLowerCase, ReplacesIllFormedBytes) {
    const Case cases[] = {
        {"A\xFF"
         "B",
         "a\uFFFDb"},
        {"\xC3", "\uFFFD"},
        {"\xC3\x81\xC3", "\u00E1\uFFFD"},
        {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},
        // U+FFFD is neither cased nor case-ignorable.
        {"\u0391\xFF\u03A3", "\u03B1\uFFFD\u03C3"},
        {"\u0391\u03A3\xFF", "\u03B1\u03C2\uFFFD"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(to_lower_case(c.input), c.expected) << c.input;
    }
}

}  // namespace
