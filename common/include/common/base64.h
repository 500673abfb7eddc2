#pragma once
// Base64 of RFC 4648 section 4: the standard alphabet with "=" padding.

#include <cstdint>
#include <span>
#include <string>

namespace common {

std::string base64_encode(std::span<const std::uint8_t> bytes);

// Appends the encoding to `out`; lets a hot loop reuse one buffer.
void base64_encode_into(std::span<const std::uint8_t> bytes, std::string& out);

}  // namespace common
