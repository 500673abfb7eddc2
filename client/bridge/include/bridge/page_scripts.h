#pragma once
// The scripts put into every document of a web view before the document's own: the page API
// (`window.__MORVY_INTERNALS__` and its neighbours), in the order in which they must run.

#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "context/app_configuration.h"

namespace bridge {

// The scripts that are the same for every web view of a run, rendered once at start-up: the
// transport (it holds the invoke key) and the scripts of the path, event and window groups.
struct RunScripts {
    std::string transport;
    std::string path_group;
    std::string event_group;
    std::string window_group;
};

// `invoke_key` is this run's invoke key, 20 characters.
common::Result<RunScripts> render_run_scripts(std::string_view invoke_key);

// The complete ordered list for one web view of window `window_label`, whose settings come from
// `configuration`.
common::Result<std::vector<std::string>> render_document_scripts(
    const RunScripts& run_scripts, std::string_view window_label, std::string_view webview_label,
    const context::AppConfiguration& configuration);

}  // namespace bridge
