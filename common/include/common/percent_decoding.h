#pragma once
// Percent-decoding as the URL Standard defines it: each "%" followed by two hexadecimal
// digits becomes that byte; every other byte, a lone "%" included, is copied.

#include <string>
#include <string_view>

namespace common {

std::string percent_decode(std::string_view input);

}  // namespace common
