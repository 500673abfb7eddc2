#include "regexp.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace common {
namespace {

std::optional<Regexp::Captures> exec(std::string_view pattern, std::string_view input,
                                     Regexp::Case letter_case = Regexp::Case::Sensitive) {
    auto regexp = Regexp::compile(pattern, letter_case);
    EXPECT_TRUE(regexp) << pattern << ": " << regexp.error().message;
    if (!regexp) return std::nullopt;
    auto result = regexp->exec(input);
    EXPECT_TRUE(result);
    return result ? *result : std::nullopt;
}

TEST(Regexp, MatchesAndRefusesInPriorityOrder) {
    struct Case {
        std::string_view pattern;
        std::string_view input;
        std::optional<std::string_view> group1;  // nullopt: no match
    };
    const Case cases[] = {
        {"^(a+?)a*$", "aaa", "a"},
        {"^(a+)a*$", "aaa", "aaa"},
        {"^(a|ab)(c|bcd)$", "abcd", "a"},
        {"^(?:/([^\\/]+?))$", "/segment", "segment"},
        {"^(?:/([^\\/]+?))$", "/two/segments", std::nullopt},
        {"^(\\d{2,3})$", "1234", std::nullopt},
        {"^(\\d{2,3})$", "123", "123"},
        {"^(x{2,})$", "xxxxx", "xxxxx"},
        {"^([[a-z]--a])$", "a", std::nullopt},
        {"^([[a-z]--a])$", "z", "z"},
        {"^([\\d&&[0-1]])$", "1", "1"},
        {"^([\\d&&[0-1]])$", "3", std::nullopt},
        {"^([^]+?)$", "any\nthing", "any\nthing"},
        {"^(.)$", "\xF0\x9F\x9A\xB2", "\xF0\x9F\x9A\xB2"},  // one code point, not two units
        {"^(\\u{1F6B2})$", "\xF0\x9F\x9A\xB2", "\xF0\x9F\x9A\xB2"},
        {"^(\\uD83D\\uDEB2)$", "\xF0\x9F\x9A\xB2", "\xF0\x9F\x9A\xB2"},
        {"^(\\bfoo\\b)$", "foo", "foo"},
        {"^(?<name>[\\w$]+)$", "a_1", "a_1"},
        {"^((?:)*)$", "", ""},
    };
    for (const Case& c : cases) {
        auto captures = exec(c.pattern, c.input);
        if (!c.group1) {
            EXPECT_FALSE(captures) << c.pattern << " on " << c.input;
            continue;
        }
        ASSERT_TRUE(captures) << c.pattern << " on " << c.input;
        EXPECT_EQ((*captures)[1], std::string(*c.group1)) << c.pattern;
    }
}

TEST(Regexp, GroupsOutsideTheMatchAreUnset) {
    auto captures = exec("^(?:(a)|(b))+$", "ab");
    ASSERT_TRUE(captures);
    // Each iteration clears the captures inside it, as ECMAScript does.
    EXPECT_EQ((*captures)[1], std::nullopt);
    EXPECT_EQ((*captures)[2], "b");

    captures = exec("^(sub.)?example$", "example");
    ASSERT_TRUE(captures);
    EXPECT_EQ((*captures)[1], std::nullopt);
}

TEST(Regexp, AnOptionalIterationThatConsumesNothingDoesNotCount) {
    struct Case {
        std::string_view pattern;
        std::string_view input;
        std::vector<std::optional<std::string>> groups;  // from 1
    };
    const Case cases[] = {
        {"^(.*)(.*)?$", "foobar", {"foobar", std::nullopt}},
        {"^(a*)?$", "", {std::nullopt}},
        {"^(a*)?$", "aa", {"aa"}},
        {"^(a|)?b$", "b", {std::nullopt}},
        {"^((a?)?)?x$", "x", {std::nullopt, std::nullopt}},
        {"^((a?)?)?x$", "ax", {"a", "a"}},
        {"^(a*?){2,3}$", "a", {"a"}},
        {"^(?:(a*)b?){0,2}c$", "bc", {""}},
    };
    for (const Case& c : cases) {
        auto captures = exec(c.pattern, c.input);
        ASSERT_TRUE(captures) << c.pattern;
        const std::vector<std::optional<std::string>> groups(captures->begin() + 1,
                                                             captures->end());
        EXPECT_EQ(groups, c.groups) << c.pattern << " on \"" << c.input << "\"";
    }
}

TEST(Regexp, SearchesFromEveryPosition) {
    auto captures = exec("b+", "aabbb");
    ASSERT_TRUE(captures);
    EXPECT_EQ((*captures)[0], "bbb");
}

TEST(Regexp, IgnoresAsciiCaseOnRequest) {
    EXPECT_TRUE(exec("^/foo[a-c]$", "/FOOB", Regexp::Case::Insensitive));
    EXPECT_FALSE(exec("^/foo$", "/FOO", Regexp::Case::Sensitive));
}

TEST(Regexp, RefusesWhatTheVFlagRejectsOrWeDoNotSupport) {
    for (std::string_view pattern :
         {"\\m",      "\\H",         "(?R)",   "(",         ")",
          "[a",       "*a",          "a**",    "a{2,1}",    "{",
          "}",        "]",           "[a-]",   "[(]",       "[/]",
          "[a&&&b]",  "[a&&b--c]",   "[z-a]",  "\\",        "(?<a>x)(?<a>y)",
          "(?<1a>x)", "\\u{110000}", "\\c1",   "(?=a)",     "(?<!a)",
          "(a)\\1",   "\\k<a>",      "\\p{L}", "[\\q{ab}]", "(?i:a)"}) {
        EXPECT_FALSE(Regexp::compile(pattern)) << pattern;
    }
}

TEST(Regexp, NeverRecursesOnTheInput) {
    const std::string long_path = "/" + std::string(1 << 20, 'a');
    for (std::string_view pattern :
         {"^(?:/(.*))$", "^((?:.*)*)$", "^(?:/([^\\/]+?))$", "^(a|aa)*$", "^(?:(a*)*b)$"}) {
        auto regexp = Regexp::compile(pattern);
        ASSERT_TRUE(regexp) << pattern;
        auto result = regexp->exec(long_path);
        ASSERT_TRUE(result) << pattern;
    }
}

TEST(Regexp, CatastrophicPatternsStayBounded) {
    // Exponential for a plain backtracker; bounded by branches times positions here.
    auto regexp = Regexp::compile("^(a|a)*(a*)*$");
    ASSERT_TRUE(regexp);
    auto result = regexp->exec(std::string(5000, 'a') + "!");
    ASSERT_TRUE(result);
    EXPECT_FALSE(*result);
}

TEST(Regexp, DeepNestingIsAnErrorNotACrash) {
    const std::string deep = std::string(100000, '(') + std::string(100000, ')');
    EXPECT_FALSE(Regexp::compile(deep));
    EXPECT_FALSE(Regexp::compile(std::string(100000, '[')));
    EXPECT_FALSE(Regexp::compile("a{100000000}"));
}

TEST(Regexp, ArbitraryPatternsNeverCrash) {
    const std::string_view pieces[] = {"a",    "b",  "(", ")",   "(?:", "(?<n>", "[",
                                       "]",    "[^", "-", "--",  "&&",  "\\",    "\\d",
                                       "\\u{", "}",  "{", "{2,", ",",   "*",     "+",
                                       "?",    "|",  "^", "$",   ".",   "\\b",   "\xC3\xA9"};
    std::mt19937 random(777);
    std::uniform_int_distribution<std::size_t> piece(0, std::size(pieces) - 1);
    std::uniform_int_distribution<int> length(0, 10);
    for (int round = 0; round < 3000; ++round) {
        std::string pattern;
        for (int i = length(random); i > 0; --i) pattern += pieces[piece(random)];
        auto regexp = Regexp::compile(pattern);
        if (regexp) (void)regexp->exec("aab\xC3\xA9-ba");
    }
}

}  // namespace
}  // namespace common
