#pragma once
// The page event that stands for each of the framework's window events.

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "bridge/events/event_target.h"
#include "framework/window_event.h"

namespace bridge {

inline constexpr std::string_view kCloseRequestedEvent = "morvy://close-requested";

struct WindowPageEvent {
    std::string_view name;
    nlohmann::json payload;
    EmissionTarget target;
};

// Each window here holds one web view of its own label, so the drag events go to any target
// of that label.
WindowPageEvent window_page_event(std::string_view window_label,
                                  const framework::WindowEvent& event);

}  // namespace bridge
