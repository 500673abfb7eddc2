#pragma once
// The icon the framework gives every window created without one of its own.

#include <array>
#include <cstdint>
#include <span>

namespace context {

struct WindowIcon {
    std::span<const std::uint8_t> rgba;  // rows from the top, 4 bytes a pixel: R, G, B, A
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// The 32 by 32 design, fully opaque, drawn at build time by tools/icon/generate_icon.py.
extern const std::array<std::uint8_t, 32 * 32 * 4> defaultWindowIcon;

}  // namespace context
