#include "bridge/events/event_target.h"

#include <array>
#include <utility>

#include "common/utf.h"
#include "json_reasons.h"

namespace bridge {

namespace {

using Kind = EventTarget::Kind;

constexpr std::array<std::pair<Kind, std::string_view>, 6> kKindNames = {{
    {Kind::Any, "Any"},
    {Kind::AnyLabel, "AnyLabel"},
    {Kind::App, "App"},
    {Kind::Window, "Window"},
    {Kind::Webview, "Webview"},
    {Kind::WebviewWindow, "WebviewWindow"},
}};

std::string_view name_of(Kind kind) {
    for (const auto& [k, name] : kKindNames) {
        if (k == kind) return name;
    }
    return {};
}

bool is_labelled(Kind kind) {
    return kind != Kind::Any && kind != Kind::App;
}

const char kExpectedTarget[] = "an event target";

bool reaches_labelled(const EventTarget& emission, const EventTarget& listener) {
    switch (listener.kind) {
        case Kind::Any:
            return true;
        case Kind::App:
            return false;
        case Kind::AnyLabel:
            return listener.label == emission.label;
        case Kind::Window:
        case Kind::Webview:
        case Kind::WebviewWindow:
            return listener.label == emission.label &&
                   (emission.kind == Kind::AnyLabel || emission.kind == listener.kind);
    }
    return false;
}

}  // namespace

nlohmann::json to_json(const EventTarget& target) {
    // Keys are written in sorted order, which puts "kind" before "label".
    nlohmann::json json = {{"kind", name_of(target.kind)}};
    if (is_labelled(target.kind)) json["label"] = target.label;
    return json;
}

common::Result<EventTarget> event_target_from_json(const nlohmann::json& value) {
    if (!value.is_object()) return common::fail(invalid_type(value, kExpectedTarget));
    const auto kind = value.find("kind");
    if (kind == value.end()) return common::fail(missing_field("kind"));
    if (!kind->is_string()) return common::fail(invalid_type(*kind, "a target kind"));
    const auto& kind_name = kind->get_ref<const std::string&>();
    for (const auto& [k, name] : kKindNames) {
        if (name != kind_name) continue;
        if (!is_labelled(k)) return EventTarget{k, {}};
        const auto label = value.find("label");
        if (label == value.end()) return common::fail(missing_field("label"));
        if (!label->is_string()) return common::fail(invalid_type(*label, "a string"));
        return EventTarget{k, label->get<std::string>()};
    }
    std::string reason =
        "unknown variant `" + common::utf8_sanitize(kind_name) + "`, expected one of ";
    for (const auto& [k, name] : kKindNames) {
        if (k != Kind::Any) reason += ", ";
        reason += "`" + std::string(name) + "`";
    }
    return common::fail(std::move(reason));
}

bool reaches(const EmissionTarget& emission, const EventTarget& listener) {
    if (const auto* window = std::get_if<WindowOf>(&emission)) {
        return listener.kind == Kind::Any ||
               ((listener.kind == Kind::Window || listener.kind == Kind::WebviewWindow) &&
                listener.label == window->label);
    }
    const auto& target = std::get<EventTarget>(emission);
    switch (target.kind) {
        case Kind::Any:
            return true;
        case Kind::App:
            return listener.kind == Kind::Any || listener.kind == Kind::App;
        default:
            return reaches_labelled(target, listener);
    }
}

}  // namespace bridge
