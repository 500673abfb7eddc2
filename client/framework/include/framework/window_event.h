#pragma once
// What happens to a window, as a value.

#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "context/app_configuration.h"

namespace framework {

struct PhysicalSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const PhysicalSize&) const = default;
};

struct PhysicalPosition {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const PhysicalPosition&) const = default;
};

// Drag positions keep their fractions.
struct DragPosition {
    double x = 0;
    double y = 0;
    bool operator==(const DragPosition&) const = default;
};

namespace window_event {
struct Resized {
    PhysicalSize size;
    bool operator==(const Resized&) const = default;
};
struct Moved {
    PhysicalPosition position;
    bool operator==(const Moved&) const = default;
};
struct CloseRequested {
    bool operator==(const CloseRequested&) const = default;
};
struct Destroyed {
    bool operator==(const Destroyed&) const = default;
};
struct Focused {
    bool operator==(const Focused&) const = default;
};
struct Blurred {
    bool operator==(const Blurred&) const = default;
};
struct ScaleFactorChanged {
    double scale_factor = 1;
    PhysicalSize size;
    bool operator==(const ScaleFactorChanged&) const = default;
};
struct ThemeChanged {
    context::Theme theme = context::Theme::Light;
    bool operator==(const ThemeChanged&) const = default;
};
struct DragEnter {
    std::vector<std::filesystem::path> paths;
    DragPosition position;
    bool operator==(const DragEnter&) const = default;
};
struct DragOver {
    DragPosition position;
    bool operator==(const DragOver&) const = default;
};
struct DragDrop {
    std::vector<std::filesystem::path> paths;
    DragPosition position;
    bool operator==(const DragDrop&) const = default;
};
struct DragLeave {
    bool operator==(const DragLeave&) const = default;
};
struct WindowCreated {
    std::string label;
    bool operator==(const WindowCreated&) const = default;
};
struct WebviewCreated {
    std::string label;
    bool operator==(const WebviewCreated&) const = default;
};
}  // namespace window_event

using WindowEvent =
    std::variant<window_event::Resized, window_event::Moved, window_event::CloseRequested,
                 window_event::Destroyed, window_event::Focused, window_event::Blurred,
                 window_event::ScaleFactorChanged, window_event::ThemeChanged,
                 window_event::DragEnter, window_event::DragOver, window_event::DragDrop,
                 window_event::DragLeave, window_event::WindowCreated,
                 window_event::WebviewCreated>;

}  // namespace framework
