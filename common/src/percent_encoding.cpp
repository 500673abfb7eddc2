/*
 * Percent-encodes bytes against the URL Standard's nested encode sets. A table built at compile
 * time gives each ASCII byte one bit per set. in_encode_set tests that bit and treats every byte
 * from 0x80 up as encoded. The appenders pass each byte, or each UTF-8 byte of a code point,
 * through that test.
 */
#include "percent_encoding.h"

#include <array>
#include <cstdint>

#include "common/utf.h"

namespace common {

namespace {

constexpr std::uint8_t bit(EncodeSet set) {
    // An enumerator's position is its bit index, so a uint8_t holds at most eight sets.
    return std::uint8_t(1u << static_cast<int>(set));
}

// One bit per set for each ASCII byte; the sets nest, so each extra byte is also added to
// every set built on the one that introduces it.
constexpr std::array<std::uint8_t, 128> kAsciiSets = [] {
    std::array<std::uint8_t, 128> sets{};
    const auto add = [&](std::string_view bytes, std::initializer_list<EncodeSet> in) {
        for (const char c : bytes) {
            for (const EncodeSet set : in) sets[static_cast<unsigned char>(c)] |= bit(set);
        }
    };
    // Controls and 0x7F get every bit, which puts them in all sets, C0Control included.
    for (int c = 0; c < 0x20; ++c) sets[c] = 0xFF;
    sets[0x7F] = 0xFF;
    add(" \"<>", {EncodeSet::Fragment, EncodeSet::Query, EncodeSet::SpecialQuery, EncodeSet::Path,
                  EncodeSet::Userinfo});
    add("`", {EncodeSet::Fragment, EncodeSet::Path, EncodeSet::Userinfo});
    add("#", {EncodeSet::Query, EncodeSet::SpecialQuery, EncodeSet::Path, EncodeSet::Userinfo});
    // "'" goes only into SpecialQuery, because no other set builds on it.
    add("'", {EncodeSet::SpecialQuery});
    add("?^{}", {EncodeSet::Path, EncodeSet::Userinfo});
    add("/:;=@[\\]|", {EncodeSet::Userinfo});
    return sets;
}();

void append_encoded_byte(std::string& out, unsigned char byte, EncodeSet set) {
    constexpr char kHex[] = "0123456789ABCDEF";
    if (in_encode_set(byte, set)) {
        out.push_back('%');
        // The high nibble is written first, so a space (0x20) becomes "%20".
        out.push_back(kHex[byte >> 4]);
        out.push_back(kHex[byte & 15]);
    } else {
        out.push_back(static_cast<char>(byte));
    }
}

}  // namespace

bool in_encode_set(unsigned char byte, EncodeSet set) {
    return byte >= 0x80 || (kAsciiSets[byte] & bit(set)) != 0;
}

void percent_encode_append(std::string& out, std::string_view utf8, EncodeSet set) {
    for (const char c : utf8) append_encoded_byte(out, static_cast<unsigned char>(c), set);
}

void percent_encode_append(std::string& out, char32_t code_point, EncodeSet set) {
    // ASCII goes straight through. Other code points are UTF-8 encoded first, and since every
    // resulting byte is 0x80 or above, each is escaped.
    if (code_point < 0x80) {
        append_encoded_byte(out, static_cast<unsigned char>(code_point), set);
        return;
    }
    std::string utf8;
    append_utf8(utf8, code_point);
    percent_encode_append(out, utf8, set);
}

}  // namespace common
