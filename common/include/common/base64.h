#pragma once
// Base64 of RFC 4648 section 4: the standard alphabet with "=" padding.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace common {

std::string base64_encode(std::span<const std::uint8_t> bytes);
// The bytes held in a string, as DevTools messages carry them.
std::string base64_encode(std::string_view bytes);

// Appends the encoding to `out`; lets a hot loop reuse one buffer.
void base64_encode_into(std::span<const std::uint8_t> bytes, std::string& out);

// The bytes of a padded base64 text; nothing when the text is not one.
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace common
