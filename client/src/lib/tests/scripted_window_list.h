#pragma once
// A window list that answers from a script, for cases a real desktop cannot be made to show.

#include <algorithm>
#include <string>
#include <vector>

#include "platform/window_list.h"

namespace client::testing {

struct ScriptedWindow {
    platform::WindowHandle handle = 0;
    std::u16string title;
    std::uint32_t process_id = 1000;
    bool visible = true;
    std::int64_t extended_style = 0;
};

class ScriptedWindowList final : public platform::WindowList {
  public:
    std::vector<ScriptedWindow> windows;
    // The client's own process and its descendants.
    std::vector<std::uint32_t> client_process_ids = {1};

    bool enum_windows(const std::function<bool(platform::WindowHandle)>& visit) override {
        for (const auto& window : windows) {
            if (!visit(window.handle)) break;
        }
        return true;
    }
    bool is_window_visible(platform::WindowHandle h) override {
        return find(h) && find(h)->visible;
    }
    std::int64_t extended_style(platform::WindowHandle h) override {
        return find(h) ? find(h)->extended_style : 0;
    }
    std::int32_t window_text_length(platform::WindowHandle h) override {
        return find(h) ? static_cast<std::int32_t>(find(h)->title.size()) : 0;
    }
    std::int32_t window_text(platform::WindowHandle h, char16_t* buffer,
                             std::int32_t capacity) override {
        const ScriptedWindow* window = find(h);
        if (!window || capacity <= 0) return 0;
        const auto copied =
            std::min<std::size_t>(window->title.size(), static_cast<std::size_t>(capacity) - 1);
        std::copy_n(window->title.begin(), copied, buffer);
        buffer[copied] = u'\0';
        return static_cast<std::int32_t>(copied);
    }
    std::uint32_t window_process_id(platform::WindowHandle h) override {
        return find(h) ? find(h)->process_id : 0;
    }
    bool is_client_process(std::uint32_t process_id) override {
        return std::find(client_process_ids.begin(), client_process_ids.end(), process_id) !=
               client_process_ids.end();
    }

  private:
    const ScriptedWindow* find(platform::WindowHandle handle) const {
        for (const auto& window : windows) {
            if (window.handle == handle) return &window;
        }
        return nullptr;
    }
};

}  // namespace client::testing
