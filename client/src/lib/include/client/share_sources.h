#pragma once
// Share sources: the visible, titled top-level windows of other programs that the page may
// capture, listed afresh on every call.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/window_list.h"

namespace client {

struct ShareSource {
    std::string id;
    std::string name;
    std::string sourceType;
    std::uint32_t processId = 0;
};

using ShareSourceList = std::vector<ShareSource>;

// "window:" + the handle in signed decimal + ":morvy".
std::string share_source_id(platform::WindowHandle window);

// Appends the window to `list` when it is a share source; always asks to go on.
bool enum_window_proc(platform::WindowList& windows, platform::WindowHandle window,
                      ShareSourceList& list);

ShareSourceList enumerate_share_sources(platform::WindowList& windows);

// True when `a` sorts before `b`: by the full lower-case form of the name, in code-point order.
bool compare_share_sources(const ShareSource& a, const ShareSource& b);
void sort_share_sources(ShareSourceList& list);

// The first record whose id equals `id` byte for byte; the rest of the list is dropped.
std::optional<ShareSource> take_matching_share_source(ShareSourceList list, std::string_view id);
std::optional<ShareSource> find_share_source(platform::WindowList& windows, std::string_view id);

// {"id":…,"name":…,"sourceType":"window","processId":…}, in that order.
nlohmann::ordered_json serialize_share_source(const ShareSource& source);

// The bodies of "list_share_sources" (a JSON array, compact) and "select_process_audio_source".
std::string list_share_sources(platform::WindowList& windows);
bool select_process_audio_source(platform::WindowList& windows, std::string_view source_id);

}  // namespace client
