#pragma once
// Letters and digits of every script.

namespace common {

// A letter or digit: the Unicode Alphabetic property (letters, letter numbers and the marks
// that spell words), or a numeric character (general categories Nd, Nl and No), so the ASCII
// letters and digits, accented letters and the digits of other scripts all qualify.
bool is_alphanumeric(char32_t code_point);

}  // namespace common
