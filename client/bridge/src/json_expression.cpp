#include "json_expression.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace bridge {

namespace {

constexpr std::string_view kHead = "window.__MORVY_INTERNALS__.parseJson('";
constexpr std::string_view kTail = "')";

// The bytes that the single-quoted literal must escape.
constexpr std::array<bool, 256> kEscapedInLiteral = [] {
    std::array<bool, 256> escaped{};
    for (const char c : {'\\', '\'', '\n', '\r'}) escaped[static_cast<std::uint8_t>(c)] = true;
    return escaped;
}();

bool is_escaped_in_literal(char c) {
    return kEscapedInLiteral[static_cast<std::uint8_t>(c)];
}

}  // namespace

std::size_t json_parse_expression_size(std::string_view json) {
    const auto escaped = std::ranges::count_if(json, is_escaped_in_literal);
    return kHead.size() + json.size() + static_cast<std::size_t>(escaped) + kTail.size();
}

void append_json_parse_expression(std::string& out, std::string_view json) {
    out += kHead;
    std::size_t plain_from = 0;
    for (std::size_t i = 0; i < json.size(); ++i) {
        const char c = json[i];
        if (!is_escaped_in_literal(c)) continue;
        out.append(json.substr(plain_from, i - plain_from));
        plain_from = i + 1;
        out += '\\';
        out += c == '\n' ? 'n' : c == '\r' ? 'r' : c;
    }
    out.append(json.substr(plain_from));
    out += kTail;
}

std::string json_parse_expression(std::string_view json) {
    std::string expression;
    expression.reserve(json_parse_expression_size(json));
    append_json_parse_expression(expression, json);
    return expression;
}

}  // namespace bridge
