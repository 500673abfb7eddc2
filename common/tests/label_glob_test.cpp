#include "common/label_glob.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using common::LabelGlob;

TEST(LabelGlob, MatchesWholeLabels) {
    struct Case {
        const char* pattern;
        const char* label;
        bool matches;
    };
    const Case cases[] = {
        // Plain text, whole and case-sensitive.
        {"main", "main", true},
        {"main", "Main", false},
        {"main", "mainx", false},
        {"main", "mai", false},
        {"main", "", false},
        {"", "", true},
        {"", "a", false},
        // One character, counted in code points.
        {"?", "a", true},
        {"?", "", false},
        {"?", "ab", false},
        {"?", "\u00E1", true},
        {"??", "\u00E1", false},
        {"?", "\U0001F600", true},
        {"m??n", "main", true},
        // Runs.
        {"*", "", true},
        {"*", "any/label\\at all", true},
        {"m*n", "main", true},
        {"m*n", "mn", true},
        {"m*n", "mainx", false},
        {"*-*", "window-1", true},
        {"*-*", "window1", false},
        // Sets.
        {"[abc]", "b", true},
        {"[abc]", "d", false},
        {"[a-c]x", "bx", true},
        {"[a-c]x", "dx", false},
        {"[!a-c]", "d", true},
        {"[!a-c]", "b", false},
        {"[]]", "]", true},
        {"[!]]", "]", false},
        {"[!]]", "a", true},
        {"[a-]", "-", true},
        {"[-a]", "-", true},
        {"[\u00E1-\u00E9]", "\u00E3", true},
        {"[*?]", "*", true},
        {"[*?]", "a", false},
        {"[A-Z]", "a", false},
        {"[/]", "\\", false},  // only literal positions join the separators
        // Separators.
        {"a/b", "a\\b", true},
        {"a\\b", "a/b", true},
        {"a/b", "a/b", true},
        {"*", "/", true},
        {"?", "\\", true},
        // A leading dot is an ordinary character.
        {"*x", ".x", true},
        {"?x", ".x", true},
        {"[.]x", ".x", true},
        // Whole components.
        {"**", "", true},
        {"**", "a/b/c", true},
        {"**/main", "main", true},
        {"**/main", "a/b\\main", true},
        {"**/main", "a/bmain", false},
        {"a/**/b", "a/b", true},
        {"a/**/b", "a/x/y/b", true},
        {"a/**/b", "a/xb", false},
        {"a\\**\\b", "a/b", true},
        {"a/**", "a/x/y", true},
        {"a/**", "a/", true},
        {"a/**", "a", false},
    };
    for (const auto& c : cases) {
        const auto glob = LabelGlob::compile(c.pattern);
        ASSERT_TRUE(glob) << c.pattern << ": " << glob.error().message;
        EXPECT_EQ(glob->matches(c.label), c.matches) << c.pattern << " against " << c.label;
    }
}

TEST(LabelGlob, KeepsItsText) {
    const auto glob = LabelGlob::compile("ma[!x]n*");
    ASSERT_TRUE(glob);
    EXPECT_EQ(glob->text(), "ma[!x]n*");
}

TEST(LabelGlob, RefusesMalformedPatterns) {
    for (const char* pattern : {"[", "[abc", "[!", "[]", "[!]", "a[b-", "[z-a]", "a**", "**a",
                                "a/**b", "a**/b", "***", "a/***"}) {
        EXPECT_FALSE(LabelGlob::compile(pattern)) << pattern;
    }
    EXPECT_EQ(LabelGlob::compile("ma[in").error().message,
              "invalid label pattern \"ma[in\": unclosed bracket");
}

TEST(LabelGlob, StaysLinearOnPathologicalPatterns) {
    const auto glob = LabelGlob::compile("*a*a*a*a*a*a*a*a*b");
    ASSERT_TRUE(glob);
    const std::string run(20000, 'a');
    EXPECT_FALSE(glob->matches(run));
    EXPECT_TRUE(glob->matches(run + "b"));
}

}  // namespace
