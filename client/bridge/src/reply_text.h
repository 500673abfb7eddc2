#pragma once
// Pieces of the reply scripts shared by the script replies and the reply channel.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace bridge {

inline constexpr std::string_view kRunCallbackHead = "window.__MORVY_INTERNALS__.runCallback(";

// kRunCallbackHead + id + ", " + argument + ")"
std::string run_callback_script(std::string_view id, std::string_view argument);

// run_callback_script with the value of `json`, one JSON value, as its argument.
std::string json_callback_script(std::string_view id, std::string_view json);

// The bytes as a JSON array of decimal numbers without spaces: "[0,255]".
std::string byte_array_text(std::span<const std::uint8_t> bytes);

}  // namespace bridge
