#pragma once
// Byte classes of HTTP that the bridge checks in what the page sends.

#include <string_view>

namespace bridge {

// Every byte a tab or from 0x20 to 0x7E.
bool is_visible_ascii(std::string_view text);

// RFC 9110 token: one or more of the "tchar" bytes.
bool is_http_token(std::string_view text);

// A field value: no control byte other than tab, no DEL; obsolete text (0x80 to 0xFF) allowed.
bool is_http_field_value(std::string_view text);

bool is_http_whitespace(char c);

}  // namespace bridge
