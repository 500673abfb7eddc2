#pragma once
// Strict decimal parsing for numbers that arrive as text in request headers.

#include <cstdint>
#include <optional>
#include <string_view>

namespace common {

// An optional "+", then one or more digits "0" to "9", value at most 4294967295. Anything
// else (a "-", white space, a fraction, an empty text) gives nothing.
std::optional<std::uint32_t> parse_u32_decimal(std::string_view text);

}  // namespace common
