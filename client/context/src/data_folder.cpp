#include "context/data_folder.h"

#include <string>
#include <system_error>

namespace context {

common::Result<std::optional<std::filesystem::path>> webview_data_folder(
    const std::optional<std::filesystem::path>& app_data, std::string_view identifier) {
    if (!app_data) return std::optional<std::filesystem::path>{};
    std::filesystem::path folder = *app_data / std::filesystem::path(identifier);
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        return common::fail("cannot create the web view data folder " + folder.string() + ": " +
                            error.message());
    }
    return std::optional{std::move(folder)};
}

}  // namespace context
