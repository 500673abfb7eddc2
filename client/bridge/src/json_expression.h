#pragma once
// A JSON text as a page expression whose value is exactly that JSON value, whatever its size
// and shape: the text, in a string literal, read by the page's JSON parser as it was before any
// script of the page ran. Written as a script literal instead, an own "__proto__" member would
// set the prototype, a repeated one would be a syntax error, and deep nesting would overflow the
// browser's script parser.

#include <cstddef>
#include <string>
#include <string_view>

namespace bridge {

// "window.__MORVY_INTERNALS__.parseJson('<json>')", with a backslash before every backslash and
// single quote, and line breaks written as escapes so that the literal stays on one line.
std::string json_parse_expression(std::string_view json);
void append_json_parse_expression(std::string& out, std::string_view json);
std::size_t json_parse_expression_size(std::string_view json);

}  // namespace bridge
