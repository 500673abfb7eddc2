/*
 * Tests is_one_json_value, a check of form only that a text is exactly one JSON value with
 * optional white space around it. The first test uses a table of accepted and refused texts, each
 * also checked against nlohmann::json. The second mutates a seed text thousands of times with a
 * fixed random seed. It requires the check to agree with whether the library parses each result,
 * and skips texts the library refuses only because a number is out of range.
 */
#include "json_validation.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <random>

namespace bridge {
namespace {

TEST(JsonValidationTest, AcceptsExactlyOneValue) {
    // The refused cases cover the form of numbers, cut-off literals and containers, trailing
    // commas, missing names or values, raw control characters inside strings, bad or short
    // escapes, unpaired surrogate escapes, ill-formed UTF-8 byte sequences, and a raw NUL.
    const struct {
        std::string text;
        bool valid;
    } cases[] = {
        {"0", true},
        {"-0", true},
        {" 1.5e-3 ", true},
        {"1E+9", true},
        {"true", true},
        {"null", true},
        {R"("")", true},
        {"[]", true},
        {"{}", true},
        {" [ 1 , {\"a\" : [ ] } ] ", true},
        {R"("\"\\\/\b\f\n\r\t\u00e9\uD83D\uDE00")", true},
        {"\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\"", true},
        {"", false},
        {" ", false},
        {"01", false},
        {"1.", false},
        {".5", false},
        {"-", false},
        {"1e", false},
        {"+1", false},
        {"tru", false},
        {"nulls", false},
        {"[1,]", false},
        {"{\"a\":1,}", false},
        {"{\"a\"}", false},
        {"{1:2}", false},
        {"[1 2]", false},
        {"1 2", false},
        {"[", false},
        {"]", false},
        {"{\"a\":1", false},
        {"\"abc", false},
        {"\"a\nb\"", false},
        {R"("\x")", false},
        {R"("\u12")", false},
        {R"("\ud800")", false},
        {R"("\udc00")", false},
        {R"("\ud800\u0041")", false},
        {"\"\xff\"", false},
        {"\"\xc0\xaf\"", false},
        {"\"\xed\xa0\x80\"", false},
        {"\"\xf4\x90\x80\x80\"", false},
        {"\"\xe2\x82\"", false},
        {std::string("\"\0\"", 3), false},
        {"[]x", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_one_json_value(c.text), c.valid) << c.text;
        // Checking the library's accept on every case keeps the table itself in line with what the
        // reader takes.
        EXPECT_EQ(nlohmann::json::accept(c.text), c.valid) << "the reader disagrees: " << c.text;
    }
}

TEST(JsonValidationTest, AgreesWithTheJsonReaderOnMutatedInput) {
    const std::string seed =
        R"({"a":[1,-2.5e3,true,false,null,"x\"\\\u00e9\ud83d\ude00"],"b":{"c":{}},"d":[[]],"e":"é€"})";
    // A fixed seed gives the same 5000 mutations on every run, so a failure can be reproduced.
    std::mt19937 random(7);
    // The alphabet mixes JSON punctuation, digits, exponent and sign characters, letters of the
    // literals and escapes, white space and some non-ASCII bytes. Edits therefore often land on
    // the line between valid and invalid text.
    const std::string alphabet = "{}[],:\"\\u0123456789eE.+-tfnrl ad\n\xc3\xa9\xff\xed\xa0";
    for (int i = 0; i < 5000; ++i) {
        std::string text = seed;
        // Makes one to three edits. Each one either inserts one alphabet byte at a position from 0
        // to size, or erases one to three bytes there. The erase is skipped when the position is
        // the end.
        for (int edits = 1 + static_cast<int>(random() % 3); edits > 0; --edits) {
            const std::size_t at = random() % (text.size() + 1);
            if (random() % 2) {
                text.insert(at, 1, alphabet[random() % alphabet.size()]);
            } else if (at < text.size()) {
                text.erase(at, 1 + random() % 3);
            }
        }
        // The reader also refuses numbers out of a double's range; the check looks at form only.
        bool reader_accepts = true;
        try {
            (void)nlohmann::json::parse(text).is_null();
        } catch (const nlohmann::json::out_of_range&) {
            continue;
        } catch (const nlohmann::json::parse_error&) {
            reader_accepts = false;
        }
        // Texts the reader refuses for range never reach this line, so the two answers must match
        // exactly.
        EXPECT_EQ(is_one_json_value(text), reader_accepts) << text;
    }
}

}  // namespace
}  // namespace bridge
