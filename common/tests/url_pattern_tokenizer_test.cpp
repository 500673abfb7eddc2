#include "url_pattern_tokenizer.h"

#include <gtest/gtest.h>

namespace common::url_pattern {
namespace {

std::string describe(const std::vector<Token>& tokens) {
    std::string text;
    for (const Token& token : tokens) {
        static const char* const kNames[] = {"open",    "close",    "regexp",   "name", "char",
                                             "escaped", "modifier", "asterisk", "end",  "invalid"};
        text += kNames[static_cast<int>(token.type)];
        if (!token.value.empty()) text += "(" + token.value + ")";
        text += "@" + std::to_string(token.index) + " ";
    }
    return text;
}

TEST(UrlPatternTokenizer, SplitsPatternSyntax) {
    struct Case {
        std::u32string_view input;
        std::string_view tokens;
    };
    const Case cases[] = {
        {U"/:id(\\d+)?", "char(/)@0 name(id)@1 regexp(\\d+)@4 modifier(?)@9 end@10 "},
        {U"{a}*\\:", "open({)@0 char(a)@1 close(})@2 asterisk(*)@3 escaped(:)@4 end@6 "},
        {U":caf\u00e9+", "name(caf\xC3\xA9)@0 modifier(+)@5 end@6 "},
        {U"((?:a)b)", "regexp((?:a)b)@0 end@8 "},
    };
    for (const Case& c : cases) {
        auto tokens = tokenize(c.input, TokenizePolicy::Strict);
        ASSERT_TRUE(tokens);
        EXPECT_EQ(describe(*tokens), c.tokens);
    }
}

TEST(UrlPatternTokenizer, StrictRefusesWhatLenientKeeps) {
    struct Case {
        std::u32string_view input;
        std::string_view lenient;
    };
    const Case cases[] = {
        {U"a\\", "char(a)@0 invalid(\\)@1 end@2 "},
        {U":", "invalid(:)@0 end@1 "},
        {U"(a", "invalid(()@0 char(a)@1 end@2 "},
        {U"()", "invalid(()@0 char())@1 end@2 "},
        {U"(?a)", "invalid(()@0 modifier(?)@1 char(a)@2 char())@3 end@4 "},
        {U"((a))", "invalid(()@0 regexp(a)@1 char())@4 end@5 "},
        {U"(\u00e9)", "invalid(()@0 char(\xC3\xA9)@1 char())@2 end@3 "},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(tokenize(c.input, TokenizePolicy::Strict));
        auto tokens = tokenize(c.input, TokenizePolicy::Lenient);
        ASSERT_TRUE(tokens);
        EXPECT_EQ(describe(*tokens), c.lenient);
    }
}

}  // namespace
}  // namespace common::url_pattern
