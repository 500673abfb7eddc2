/*
 * Renders the script sources a page gets, filling named holes in each source template through
 * fill_in. render_run_scripts builds, from the invoke key alone, the transport script and the
 * path, event and window command group scripts. render_document_scripts adds, per document, a
 * metadata script holding the window and web view labels. It also adds a main script chosen by the
 * window's settings and the security policy, and returns all of them in one fixed order.
 */
#include "bridge/page_scripts.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "bridge/call_gate.h"
#include "fill_in.h"
#include "script_sources.h"

namespace bridge {

namespace {

using nlohmann::json;

// The page sees the web view family's Windows conventions, whatever the host system.
constexpr std::string_view kOsName = "windows";
// render_run_scripts refuses a key of any other length.
constexpr std::size_t kInvokeKeyLength = 20;

// data_value hands fill_in a JSON value; script_text hands it script source text.
ScriptData data_value(json value) {
    return ScriptData{std::move(value)};
}
ScriptText script_text(std::string_view script) {
    return ScriptText{std::string(script)};
}

// A command group's script runs in a scope of its own.
std::string group_script(std::string_view script) {
    return "(function () { " + std::string(script) + " })();";
}

std::string json_string(std::string_view label) {
    // With the replace handler, invalid UTF-8 in the label becomes U+FFFD instead of making dump
    // throw. The result is a quoted JSON string literal.
    return json(label).dump(-1, ' ', false, json::error_handler_t::replace);
}

const context::WindowSettings* find_window(const context::AppConfiguration& configuration,
                                           std::string_view label) {
    auto& windows = configuration.windowList;
    // The first window with a matching label wins; nullptr when none matches.
    auto found = std::find_if(windows.begin(), windows.end(),
                              [&](auto& window) { return window.label == label; });
    return found == windows.end() ? nullptr : &*found;
}

common::Result<std::string> main_script(const context::WindowSettings& window,
                                        const context::SecurityPolicy& policy) {
    // Any application pattern other than brownfield fails here.
    if (policy.pattern != context::ApplicationPattern::Brownfield) {
        return common::fail("the page scripts support only the brownfield pattern");
    }
    auto pattern = fill_in("pattern", script_sources::pattern,
                           {{"pattern", data_value(json{{"pattern", "brownfield"}})}});
    COMMON_TRY(pattern);
    // The isolation origin is always the empty string here.
    auto ipc = fill_in("ipc", script_sources::ipc, {{"isolation_origin", data_value("")}});
    COMMON_TRY(ipc);
    auto core =
        fill_in("core", script_sources::core,
                {{"os_name", data_value(std::string(kOsName))},
                 {"protocol_scheme", data_value(window.useHttpsScheme ? "https" : "http")}});
    COMMON_TRY(core);
    // With freezePrototype off, the freeze_prototype hole is filled with empty text.
    auto freeze = policy.freezePrototype ? script_sources::freeze_prototype : "";
    return fill_in("main", script_sources::main,
                   {{"freeze_prototype", script_text(freeze)},
                    {"pattern", script_text(*pattern)},
                    {"ipc", script_text(*ipc)},
                    {"core", script_text(*core)},
                    {"event_dispatch", script_text(script_sources::event_dispatch)}});
}

}  // namespace

common::Result<RunScripts> render_run_scripts(std::string_view invoke_key) {
    if (invoke_key.size() != kInvokeKeyLength) {
        return common::fail("the invoke key must be " + std::to_string(kInvokeKeyLength) +
                            " characters");
    }
    auto transport =
        fill_in("transport", script_sources::transport,
                {{"os_name", data_value(std::string(kOsName))},
                 {"channel_fetch_command", data_value(std::string(kChannelFetchCommand))},
                 {"invoke_key", data_value(std::string(invoke_key))},
                 {"serializer", script_text(script_sources::serializer)}});
    COMMON_TRY(transport);
    auto path = fill_in("path group", script_sources::path_group,
                        {{"separator", data_value("\\")}, {"delimiter", data_value(";")}});
    COMMON_TRY(path);
    // Builds the text of an arrow function taking event and eventId, whose body is the
    // remove_listener source.
    auto unregister_listener =
        "(event, eventId) => " + std::string(script_sources::remove_listener);
    auto event = fill_in("event group", script_sources::event_group,
                         {{"unregister_listener", script_text(unregister_listener)}});
    COMMON_TRY(event);
    auto window = fill_in("window group", script_sources::window_group, {});
    COMMON_TRY(window);
    // Only the group scripts are wrapped; the transport script stays at top level.
    return RunScripts{std::move(*transport), group_script(*path), group_script(*event),
                      group_script(*window)};
}

common::Result<std::vector<std::string>> render_document_scripts(
    const RunScripts& run_scripts, std::string_view window_label, std::string_view webview_label,
    const context::AppConfiguration& configuration) {
    // A label absent from windowList fails the whole render.
    auto* window = find_window(configuration, window_label);
    if (!window) {
        return common::fail("no window \"" + std::string(window_label) + "\" in the configuration");
    }
    // The labels go in as already-quoted JSON strings, so quotes in a label stay inside the string
    // literal.
    auto metadata = fill_in("metadata", script_sources::metadata,
                            {{"window_label", script_text(json_string(window_label))},
                             {"webview_label", script_text(json_string(webview_label))}});
    COMMON_TRY(metadata);
    auto main = main_script(*window, configuration.securityPolicy);
    COMMON_TRY(main);
    // The run scripts are rendered once and reused for every document; only the metadata and main
    // scripts depend on the labels and the window.
    return std::vector<std::string>{
        std::string(script_sources::message_shim),
        std::string(script_sources::api_root),
        run_scripts.transport,
        std::move(*metadata),
        std::move(*main),
        run_scripts.path_group,
        run_scripts.event_group,
        run_scripts.window_group,
    };
}

}  // namespace bridge
