#pragma once
// A fast check that a text is exactly one JSON value, without building it: reply scripts check
// every reply this way before it becomes script source.

#include <string_view>

namespace bridge {

// RFC 8259: one value, with white space around it at most; strings well-formed UTF-8, escaped
// surrogates in pairs. A number is checked for its form only, not its range.
bool is_one_json_value(std::string_view text);

// The four bytes RFC 8259 allows around and between tokens.
constexpr bool is_json_whitespace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

}  // namespace bridge
