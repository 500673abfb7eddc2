#pragma once
// Where the web view keeps cookies, site storage and caches between runs when a window sets no
// data directory of its own: a folder named by the application identifier under the user's
// local application-data folder.

#include <filesystem>
#include <optional>
#include <string_view>

#include "common/result.h"

namespace context {

// The user's local application-data folder: the known folder LocalAppData on Windows, the XDG
// data home ($XDG_DATA_HOME, else ~/.local/share) on Linux. None when it cannot be resolved.
std::optional<std::filesystem::path> local_app_data_folder();

// `identifier` under `app_data`, created with its missing parents. None when there is no
// application-data folder (the web view then uses its own default); an error when the folder
// cannot be created, which fails the window's creation.
common::Result<std::optional<std::filesystem::path>> webview_data_folder(
    const std::optional<std::filesystem::path>& app_data, std::string_view identifier);

}  // namespace context
