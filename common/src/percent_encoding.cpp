#include "percent_encoding.h"

namespace common {

namespace {
bool in_extra(unsigned char byte, std::string_view extra) {
    return extra.find(static_cast<char>(byte)) != std::string_view::npos;
}
}  // namespace

bool in_encode_set(unsigned char byte, EncodeSet set) {
    if (byte < 0x20 || byte > 0x7E) return true;
    switch (set) {
        case EncodeSet::C0Control:
            return false;
        case EncodeSet::Fragment:
            return in_extra(byte, " \"<>`");
        case EncodeSet::Query:
            return in_extra(byte, " \"#<>");
        case EncodeSet::SpecialQuery:
            return in_extra(byte, " \"#<>'");
        case EncodeSet::Path:
            return in_extra(byte, " \"#<>?^`{}");
        case EncodeSet::Userinfo:
            return in_extra(byte, " \"#<>?^`{}/:;=@[\\]|");
    }
    return true;
}

void percent_encode_append(std::string& out, std::string_view utf8, EncodeSet set) {
    constexpr char kHex[] = "0123456789ABCDEF";
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if (in_encode_set(byte, set)) {
            out.push_back('%');
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 15]);
        } else {
            out.push_back(c);
        }
    }
}

}  // namespace common
