#pragma once
// Z85 (ZeroMQ RFC 32): 4 bytes become 5 printable characters.

#include <cstdint>
#include <span>
#include <string>

#include "common/result.h"

namespace common {

// Fails when the length is not a multiple of 4, as the encoding requires.
Result<std::string> z85_encode(std::span<const std::uint8_t> bytes);

}  // namespace common
