#include "fill_in.h"

#include <gtest/gtest.h>

namespace bridge {
namespace {

struct FillCase {
    const char* name;
    const char* source;
    FillValues values;
    const char* expected;
};

class FillInTest : public testing::TestWithParam<FillCase> {};

TEST_P(FillInTest, WritesDataAsParsedJsonAndScriptTextAsItIs) {
    auto& c = GetParam();
    auto filled = fill_in("test", c.source, c.values);
    ASSERT_TRUE(filled) << filled.error().message;
    EXPECT_EQ(*filled, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FillInTest,
    testing::Values(FillCase{"BackslashesAndQuotesAreEscapedForTheLiteral",
                             "x = {{@value}};",
                             {{"value", ScriptData{R"(it's a\b)"}}},
                             R"(x = JSON.parse('"it\'s a\\\\b"');)"},
                    FillCase{"ObjectsStayCompact",
                             "{{@value}}",
                             {{"value", ScriptData{{{"pattern", "brownfield"}}}}},
                             R"(JSON.parse('{"pattern":"brownfield"}'))"},
                    FillCase{"ScriptTextIsInsertedUnchanged",
                             "a {{@code}} b",
                             {{"code", ScriptText{R"(f('\'))"}}},
                             R"(a f('\') b)"},
                    FillCase{"InsertedTextIsNotFilledAgain",
                             "{{@code}}{{@value}}",
                             {{"code", ScriptText{"{{@value}}"}}, {"value", ScriptData{1}}},
                             "{{@value}}JSON.parse('1')"},
                    FillCase{"TheSamePlaceholderTwice",
                             "{{@v}}+{{@v}}",
                             {{"v", ScriptData{true}}},
                             "JSON.parse('true')+JSON.parse('true')"},
                    FillCase{"NoPlaceholders", "plain {{ text }}", {}, "plain {{ text }}"}),
    [](const auto& test) { return test.param.name; });

TEST(FillIn, FailsLoudlyOnAPlaceholderWithoutValueOrAValueWithoutPlaceholder) {
    auto missing = fill_in("core", "a {{@os_name}}", {});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, "page script core: no value for placeholder os_name");

    auto unused = fill_in("core", "a", {{"os_name", ScriptData{"windows"}}});
    ASSERT_FALSE(unused);
    EXPECT_EQ(unused.error().message, "page script core: no placeholder for value os_name");

    auto unterminated = fill_in("core", "a {{@os_name", {{"os_name", ScriptData{"windows"}}});
    ASSERT_FALSE(unterminated);
    EXPECT_EQ(unterminated.error().message, "page script core: unterminated placeholder");
}

}  // namespace
}  // namespace bridge
