#pragma once
// The system's random-number generator, for secrets such as the page bridge's invoke key.

#include <cstdint>
#include <span>

#include "common/result.h"
#include "platform/os_error.h"

namespace platform {

// Fills `buffer` from the system's random source (getrandom on Linux, ProcessPrng on Windows).
// Fails, with the buffer's contents unspecified, only when the system refuses.
common::Result<void, OsError> fill_random(std::span<std::uint8_t> buffer);

}  // namespace platform
