#pragma once
// White space as the Unicode White_Space property defines it.

#include <string_view>

namespace common {

// U+0009..U+000D, U+0020, U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029, U+202F,
// U+205F and U+3000; not U+200B, U+180E or U+FEFF.
bool is_white_space(char32_t code_point);

// The part of a UTF-8 text between its leading and trailing white space; inner characters
// stay as they are. The result views `utf8`. Ill-formed bytes count as U+FFFD, which is not
// white space.
std::string_view trim_white_space(std::string_view utf8);

}  // namespace common
