#pragma once
// DevTools carries request and response bodies as base64.

#include <optional>
#include <string>
#include <string_view>

namespace platform::devtools {

std::string encode_base64(std::string_view bytes);
// Standard alphabet with padding; nothing when the text is not base64.
std::optional<std::string> decode_base64(std::string_view text);

}  // namespace platform::devtools
