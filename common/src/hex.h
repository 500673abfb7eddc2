#pragma once
// ASCII hexadecimal digits, shared by the percent coders and the IP address parsers.

namespace common {

constexpr bool is_hex_digit(char32_t c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Requires is_hex_digit(c).
constexpr int hex_value(char32_t c) {
    if (c <= '9') return static_cast<int>(c - '0');
    return static_cast<int>((c | 0x20) - 'a' + 10);
}

}  // namespace common
