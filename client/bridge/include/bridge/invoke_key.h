#pragma once
// The invoke key: a random text made once per run, written into every document's transport
// script and brought back by every call of the page. A call with another value is dropped.

#include <string>
#include <string_view>

#include "common/result.h"

namespace bridge {

inline constexpr std::size_t kInvokeKeyLength = 20;

// 16 bytes of the system's random source as Z85: 20 characters, no quote, no backslash.
common::Result<std::string> make_invoke_key();

// Whether `received` is `expected`, in a time that depends on the lengths only.
bool invoke_keys_equal(std::string_view expected, std::string_view received);

}  // namespace bridge
