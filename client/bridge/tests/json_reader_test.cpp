/*
 * Tests read_json, which parses one JSON text into nlohmann::json or returns an error message.
 * Surrounding white space is accepted. A NUL byte and a leading byte-order mark are refused with
 * their own messages. Nesting is capped at kMaxJsonDepth and the number of values at
 * kMaxJsonValues. A repeated member name is refused only in the objects chosen by an optional
 * rule, which gets the depth and the parent member name. Any other malformed text fails with the
 * library's own exception message.
 */
#include "json_reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "colliding_names.h"

namespace bridge {
namespace {

using ::testing::StartsWith;

// Builds depth opens followed by depth closes, so nested(2) is "[[]]". Each open string counts as
// the number of containers it opens: "{\"a\":[" adds two levels per step, which is why the tests
// halve kMaxJsonDepth for it.
std::string nested(std::size_t depth, std::string_view open = "[", std::string_view close = "]") {
    std::string text;
    for (std::size_t i = 0; i < depth; ++i) text += open;
    for (std::size_t i = 0; i < depth; ++i) text += close;
    return text;
}

// Turns success and failure into one string so one EXPECT_EQ can compare either. A value that was
// read comes back as "read " followed by its compact dump.
std::string failure(std::string_view text) {
    auto read = read_json(text);
    return read ? "read " + read->dump() : read.error().message;
}

TEST(JsonReaderTest, ReadsOneValueWithWhiteSpaceAroundAtMost) {
    EXPECT_EQ(failure(" \t\r\n{\"a\":[1,-2.5,\"\\u00e9\",true,null]} \n"),
              R"(read {"a":[1,-2.5,"é",true,null]})");
    // Each NUL message gives the offset of the first NUL. "{}\0junk" gives 2 and "[1]\0" gives 3,
    // so a NUL after a complete value is still refused and does not end the text.
    const struct {
        std::string text;
        std::string failure;
    } refused[] = {
        {std::string("{}\0junk", 7), "invalid JSON: NUL byte at offset 2"},
        {std::string("\0{}", 3), "invalid JSON: NUL byte at offset 0"},
        {std::string("[1]\0", 4), "invalid JSON: NUL byte at offset 3"},
        {"\xEF\xBB\xBF{}", "invalid JSON: byte-order mark before the value"},
        {"\xEF\xBB\xBF", "invalid JSON: byte-order mark before the value"},
    };
    for (const auto& c : refused) EXPECT_EQ(failure(c.text), c.failure) << c.text;
    // These fail in the library parser instead: empty or blank input, trailing text, a partial
    // byte-order mark, a mark preceded by a space, a trailing comma, a lone surrogate escape, and
    // a number out of a double's range.
    for (const std::string text :
         {"", " ", "{} x", "1 2", "\xEF\xBB", " \xEF\xBB\xBF{}", "[1,]", "\"\\ud800\"", "1e999"}) {
        EXPECT_THAT(failure(text), StartsWith("[json.exception.")) << text;
    }
}

TEST(JsonReaderTest, RefusesNestingBeyondTheLimitAtAnyDepthOfText) {
    // Exactly kMaxJsonDepth levels is read, and one more level is refused.
    EXPECT_TRUE(read_json(nested(kMaxJsonDepth)));
    EXPECT_TRUE(read_json(nested(kMaxJsonDepth / 2, "{\"a\":[", "]}")));
    const std::string too_deep = "invalid JSON: nested deeper than 256 levels";
    EXPECT_EQ(failure(nested(kMaxJsonDepth + 1)), too_deep);
    // At two levels per step, kMaxJsonDepth / 2 + 1 steps is one level past the limit.
    EXPECT_EQ(failure(nested(kMaxJsonDepth / 2 + 1, "{\"a\":[", "]}")), too_deep);
    // What a page posted: a few thousand levels, unclosed or closed.
    EXPECT_EQ(failure(std::string(6000, '[')), too_deep);
    EXPECT_EQ(failure(nested(3000)), too_deep);
}

TEST(JsonReaderTest, BoundsTheValuesOfOneText) {
    // The array and kMaxJsonValues zeros.
    std::string too_many = "[0";
    // The loop runs from 1, so it adds kMaxJsonValues - 1 zeros after the first one. Counting the
    // array, that is one value past the limit named in the message.
    for (std::size_t i = 1; i < kMaxJsonValues; ++i) too_many += ",0";
    too_many += "]";
    EXPECT_EQ(failure(too_many), "invalid JSON: more than 1048576 values");
}

TEST(JsonReaderTest, OnlyTheObjectsAskedAboutRefuseAMemberNamedTwice) {
    // The rule gets each object's depth and the member it is the value of, or null when there is
    // none. It selects the top object (depth 1) and an object that is the value of "options" at
    // depth 2.
    const auto top_and_options = [](std::size_t depth, const std::string* member) {
        return depth == 1 || (depth == 2 && member && *member == "options");
    };
    const struct {
        std::string text;
        std::string read;
    } cases[] = {
        {R"({"a":1,"a":2})", "duplicate field `a`"},
        {R"({"options":{"h":1,"h":2}})", "duplicate field `h`"},
        {R"({"payload":{"h":1,"h":2}})", R"(read {"payload":{"h":2}})"},
        {R"({"options":{"x":{"h":1,"h":2}}})", R"(read {"options":{"x":{"h":2}}})"},
        {R"({"list":[{"options":{"h":1,"h":2}}]})", R"(read {"list":[{"options":{"h":2}}]})"},
        {R"({"a":1,"b":{"a":2}})", R"(read {"a":1,"b":{"a":2}})"},
    };
    // Selection is by depth, not by name alone. An "options" object inside an array element sits
    // deeper than 2 and keeps the last repeated member. The same name in two different objects is
    // never a duplicate.
    for (const auto& c : cases) {
        auto read = read_json(c.text, top_and_options);
        EXPECT_EQ(read ? "read " + read->dump() : read.error().message, c.read) << c.text;
    }
    EXPECT_EQ(failure(R"({"a":1,"a":2})"), R"(read {"a":2})") << "without a rule the last wins";
}

TEST(JsonReaderTest, TellsApartMemberNamesThatShareOneHash) {
    // names_sharing_one_hash gives strings with equal std::hash values, and the ASSERT confirms
    // this. The duplicate check therefore has to compare the names themselves, not only their
    // hashes.
    const auto names = testing::names_sharing_one_hash(2000);
    const std::hash<std::string> hash;
    for (const auto& name : names) ASSERT_EQ(hash(name), hash(names[0]));

    std::string text = "{";
    for (const auto& name : names) text += nlohmann::json(name).dump() + ":0,";
    const auto unique = [](std::size_t, const std::string*) { return true; };
    // Cuts the final comma before closing the object. The rule returns true everywhere, so every
    // object is checked.
    auto distinct = read_json(text.substr(0, text.size() - 1) + "}", unique);
    ASSERT_TRUE(distinct) << distinct.error().message;
    EXPECT_EQ(distinct->size(), names.size());

    // Adds a repeat of one colliding name after the trailing comma still in text. The object stays
    // well formed, so only the duplicate can make it fail.
    auto repeated = read_json(text + nlohmann::json(names[1234]).dump() + ":1}", unique);
    ASSERT_FALSE(repeated);
    EXPECT_EQ(repeated.error().message, "duplicate field `" + names[1234] + "`");
}

}  // namespace
}  // namespace bridge
