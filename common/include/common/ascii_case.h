#pragma once
// ASCII case, for the protocol texts (header names, media types, URL parts) that compare
// without regard to it. Bytes outside A-Z are left alone.

#include <string>
#include <string_view>

namespace common {

constexpr char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string ascii_lowercase(std::string_view text);
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);

}  // namespace common
