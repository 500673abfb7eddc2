#pragma once
// Lower-casing by the Unicode character database, the same for every language.

#include <string>
#include <string_view>

namespace common {

// The full lower-case form of a UTF-8 text: each character's simple mapping, or its
// unconditional multi-character one (U+0130 gives U+0069 U+0307), and capital sigma as final
// sigma when it ends a word (Final_Sigma). Ill-formed bytes become U+FFFD as in utf.h.
std::string to_lower_case(std::string_view utf8);

}  // namespace common
