#pragma once
// Whom an emission is for, or what a listener listens to, and which listeners an emission
// reaches.

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <variant>

#include "common/result.h"

namespace bridge {

struct EventTarget {
    enum class Kind { Any, AnyLabel, App, Window, Webview, WebviewWindow };

    Kind kind = Kind::Any;
    std::string label;  // empty for Any and App; never validated

    static EventTarget any() { return {Kind::Any, {}}; }
    static EventTarget app() { return {Kind::App, {}}; }
    static EventTarget any_label(std::string label) { return {Kind::AnyLabel, std::move(label)}; }

    auto operator<=>(const EventTarget&) const = default;
};

// Compact, "kind" first: {"kind":"Any"}, {"kind":"AnyLabel","label":"main"}.
nlohmann::json to_json(const EventTarget& target);
// The reason is the reader's message: a wrong type, a missing key, an unknown kind.
common::Result<EventTarget> event_target_from_json(const nlohmann::json& value);

// A window event sent to its window: it reaches the listeners of that window, not those of
// any label.
struct WindowOf {
    std::string label;
};

// The target of one emission; EventTarget::any() is every listener of the event.
using EmissionTarget = std::variant<EventTarget, WindowOf>;

// Labels compare byte for byte; the web view that holds the listener plays no part.
bool reaches(const EmissionTarget& emission, const EventTarget& listener);

}  // namespace bridge
