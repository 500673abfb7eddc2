/*
 * Checks base64 encoding against the standard test vectors, the two high alphabet characters,
 * padding on a large chunk, and appending to an existing string. Also checks that decoding inverts
 * encoding, including for NUL and high bytes, and that malformed text is refused.
 */
#include "common/base64.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace {

std::vector<std::uint8_t> bytes_of(std::string_view text) {
    return {text.begin(), text.end()};
}

TEST(Base64, MatchesTheRfcTestVectors) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : cases) {
        EXPECT_EQ(common::base64_encode(bytes_of(plain)), encoded) << plain;
    }
}

// The bits of FB FF BF split into the sextets 62, 63, 62, 63, which exercise the "+" and "/"
// characters.
TEST(Base64, UsesTheStandardAlphabetForHighBits) {
    const std::vector<std::uint8_t> bytes = {0xFB, 0xFF, 0xBF};
    EXPECT_EQ(common::base64_encode(bytes), "+/+/");
}

TEST(Base64, SizesOfCaptureChunks) {
    EXPECT_EQ(common::base64_encode(std::vector<std::uint8_t>{0}), "AA==");

    std::vector<std::uint8_t> chunk(8192);
    std::iota(chunk.begin(), chunk.end(), std::uint8_t{0});
    const std::string encoded = common::base64_encode(chunk);
    // 8192 bytes are 2730 full groups of three plus two spare bytes, so the output is 2731 × 4 =
    // 10924 characters ending in exactly one "=".
    ASSERT_EQ(encoded.size(), 10924u);
    EXPECT_EQ(encoded.substr(encoded.size() - 2, 1).find('='), std::string::npos);
    EXPECT_EQ(encoded.back(), '=');
}

TEST(Base64, EncodeIntoAppends) {
    std::string out = "x";
    common::base64_encode_into(bytes_of("foo"), out);
    EXPECT_EQ(out, "xZm9v");
}

TEST(Base64, DecodesWhatItEncodes) {
    using namespace std::string_literals;
    for (const std::string& bytes : {""s, "f"s, "fo"s, "foo"s, "foob"s, "\0\xff\x80 x"s}) {
        EXPECT_EQ(common::base64_decode(common::base64_encode(bytes)), bytes) << bytes;
    }
    EXPECT_EQ(common::base64_decode("Zm9vYmFy"), "foobar");
}

TEST(Base64, RefusesWhatIsNotBase64) {
    // These inputs are, in turn: three characters, a character outside the alphabet, a newline in
    // place of padding, and padding alone.
    for (const char* text : {"Zm9", "Zm9v!A==", "Zg=\n", "===="}) {
        EXPECT_EQ(common::base64_decode(text), std::nullopt) << text;
    }
}

}  // namespace
