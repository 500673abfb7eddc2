#pragma once
// Identifier code points as ECMAScript names them (ID_Start, ID_Continue, "$", "_", ZWNJ, ZWJ).

namespace common {

bool is_identifier_start(char32_t c);
bool is_identifier_part(char32_t c);

}  // namespace common
