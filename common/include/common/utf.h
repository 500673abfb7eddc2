#pragma once
// Conversions between UTF-8, UTF-16 and code points. Every decoder here is lossy in the
// standard way: an ill-formed sequence becomes U+FFFD and decoding goes on after it.

#include <cstddef>
#include <string>
#include <string_view>

namespace common {

inline constexpr char32_t kReplacementCharacter = U'\uFFFD';

// Decodes the code point at `pos` and advances `pos` past it. An ill-formed sequence gives
// U+FFFD and advances past its maximal subpart (at least one byte). Requires pos < size.
char32_t next_code_point(std::string_view utf8, std::size_t& pos);

void append_utf8(std::string& out, char32_t code_point);

// A lead surrogate followed by a trail surrogate is one supplementary character; any other
// surrogate unit is one U+FFFD on its own.
std::string utf16_to_utf8(std::u16string_view utf16);

std::u16string utf8_to_utf16(std::string_view utf8);
std::u32string utf8_to_utf32(std::string_view utf8);
std::string utf32_to_utf8(std::u32string_view code_points);

// The bytes read as UTF-8 with every ill-formed sequence replaced by U+FFFD.
std::string utf8_sanitize(std::string_view bytes);

}  // namespace common
