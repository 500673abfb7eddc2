#pragma once
// The URL Standard's percent-encode sets and UTF-8 percent-encoding. Every set holds all
// code points above U+007E, so the test works byte by byte on UTF-8 text: each byte of a
// non-ASCII code point is encoded.

#include <string>
#include <string_view>

namespace common {

enum class EncodeSet {
    C0Control,     // C0 controls and everything above U+007E
    Fragment,      // C0Control plus space " < > `
    Query,         // C0Control plus space " # < >
    SpecialQuery,  // Query plus '
    Path,          // Query plus ? ^ ` { }
    Userinfo,      // Path plus / : ; = @ [ \ ] |
};

bool in_encode_set(unsigned char byte, EncodeSet set);

// Appends `utf8` to `out`, each byte of the set written as "%" and two upper-case hex digits.
void percent_encode_append(std::string& out, std::string_view utf8, EncodeSet set);
void percent_encode_append(std::string& out, char32_t code_point, EncodeSet set);

}  // namespace common
