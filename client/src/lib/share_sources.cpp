#include "client/share_sources.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "common/unicode_case.h"
#include "common/unicode_white_space.h"
#include "common/utf.h"

namespace client {

std::string share_source_id(platform::WindowHandle window) {
    return "window:" + std::to_string(window) + ":morvy";
}

bool enum_window_proc(platform::WindowList& windows, platform::WindowHandle window,
                      ShareSourceList& list) {
    if (!windows.is_window_visible(window)) return true;
    if ((windows.extended_style(window) & platform::kToolWindowStyle) != 0) return true;
    const std::int32_t length = windows.window_text_length(window);
    if (length <= 0) return true;

    // A title that grew since its length was read is cut to that length.
    std::u16string buffer(static_cast<std::size_t>(length) + 1, u'\0');
    const std::int32_t copied = windows.window_text(window, buffer.data(), length + 1);
    if (copied <= 0) return true;
    buffer.resize(static_cast<std::size_t>(std::min(copied, length)));

    const std::string decoded = common::utf16_to_utf8(buffer);
    const std::string_view name = common::trim_white_space(decoded);
    if (name.empty()) return true;

    const std::uint32_t process_id = windows.window_process_id(window);
    if (process_id == 0 || windows.is_client_process(process_id)) return true;

    list.push_back({share_source_id(window), std::string(name), "window", process_id});
    return true;
}

ShareSourceList enumerate_share_sources(platform::WindowList& windows) {
    ShareSourceList list;
    // A failed enumeration keeps whatever it reported before failing.
    (void)windows.enum_windows(
        [&](platform::WindowHandle window) { return enum_window_proc(windows, window, list); });
    if (list.size() >= 2) sort_share_sources(list);
    return list;
}

namespace {

std::string sort_key(const ShareSource& source) {
    return common::to_lower_case(source.name);
}

}  // namespace

bool compare_share_sources(const ShareSource& a, const ShareSource& b) {
    return sort_key(a) < sort_key(b);
}

void sort_share_sources(ShareSourceList& list) {
    // Each key is derived once, not at every comparison: the order is the same.
    std::vector<std::pair<std::string, ShareSource>> keyed;
    keyed.reserve(list.size());
    for (ShareSource& source : list) keyed.emplace_back(sort_key(source), std::move(source));
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < list.size(); ++i) list[i] = std::move(keyed[i].second);
}

std::optional<ShareSource> take_matching_share_source(ShareSourceList list, std::string_view id) {
    const auto match = std::find_if(list.begin(), list.end(),
                                    [&](const ShareSource& source) { return source.id == id; });
    if (match == list.end()) return std::nullopt;
    return std::move(*match);
}

std::optional<ShareSource> find_share_source(platform::WindowList& windows, std::string_view id) {
    return take_matching_share_source(enumerate_share_sources(windows), id);
}

nlohmann::ordered_json serialize_share_source(const ShareSource& source) {
    nlohmann::ordered_json json;
    json["id"] = source.id;
    json["name"] = source.name;
    json["sourceType"] = source.sourceType;
    json["processId"] = source.processId;
    return json;
}

std::string list_share_sources(platform::WindowList& windows) {
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const ShareSource& source : enumerate_share_sources(windows)) {
        array.push_back(serialize_share_source(source));
    }
    return array.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

bool select_process_audio_source(platform::WindowList& windows, std::string_view source_id) {
    return find_share_source(windows, source_id).has_value();
}

}  // namespace client
