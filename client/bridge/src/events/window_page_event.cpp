#include "bridge/events/window_page_event.h"

#include <type_traits>

namespace bridge {

namespace {

namespace we = framework::window_event;

nlohmann::json size_json(const framework::PhysicalSize& size) {
    return {{"width", size.width}, {"height", size.height}};
}

nlohmann::json position_json(const framework::DragPosition& position) {
    return {{"x", position.x}, {"y", position.y}};
}

nlohmann::json paths_json(const std::vector<std::filesystem::path>& paths) {
    auto json = nlohmann::json::array();
    for (const auto& path : paths) {
        const auto utf8 = path.u8string();
        json.push_back(std::string(utf8.begin(), utf8.end()));
    }
    return json;
}

}  // namespace

WindowPageEvent window_page_event(std::string_view window_label,
                                  const framework::WindowEvent& event) {
    const WindowOf window{std::string(window_label)};
    const EventTarget any_of_label = EventTarget::any_label(std::string(window_label));
    return std::visit(
        [&](const auto& e) -> WindowPageEvent {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, we::Resized>) {
                return {"morvy://resize", size_json(e.size), window};
            } else if constexpr (std::is_same_v<E, we::Moved>) {
                return {"morvy://move", {{"x", e.position.x}, {"y", e.position.y}}, window};
            } else if constexpr (std::is_same_v<E, we::CloseRequested>) {
                return {kCloseRequestedEvent, nullptr, window};
            } else if constexpr (std::is_same_v<E, we::Destroyed>) {
                return {"morvy://destroyed", nullptr, window};
            } else if constexpr (std::is_same_v<E, we::Focused>) {
                return {"morvy://focus", nullptr, window};
            } else if constexpr (std::is_same_v<E, we::Blurred>) {
                return {"morvy://blur", nullptr, window};
            } else if constexpr (std::is_same_v<E, we::ScaleFactorChanged>) {
                return {"morvy://scale-change",
                        {{"scaleFactor", e.scale_factor}, {"size", size_json(e.size)}},
                        window};
            } else if constexpr (std::is_same_v<E, we::ThemeChanged>) {
                return {"morvy://theme-changed", e.theme == context::Theme::Dark ? "dark" : "light",
                        window};
            } else if constexpr (std::is_same_v<E, we::DragEnter>) {
                return {"morvy://drag-enter",
                        {{"paths", paths_json(e.paths)}, {"position", position_json(e.position)}},
                        any_of_label};
            } else if constexpr (std::is_same_v<E, we::DragOver>) {
                return {
                    "morvy://drag-over", {{"position", position_json(e.position)}}, any_of_label};
            } else if constexpr (std::is_same_v<E, we::DragDrop>) {
                return {"morvy://drag-drop",
                        {{"paths", paths_json(e.paths)}, {"position", position_json(e.position)}},
                        any_of_label};
            } else if constexpr (std::is_same_v<E, we::DragLeave>) {
                return {"morvy://drag-leave", nullptr, any_of_label};
            } else if constexpr (std::is_same_v<E, we::WindowCreated>) {
                return {"morvy://window-created", {{"label", e.label}}, EventTarget::any()};
            } else {
                static_assert(std::is_same_v<E, we::WebviewCreated>);
                return {"morvy://webview-created", {{"label", e.label}}, EventTarget::any()};
            }
        },
        event);
}

}  // namespace bridge
