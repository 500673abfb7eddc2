#include <cstdlib>

#include "context/data_folder.h"

namespace context {
namespace {

// The XDG base-directory rule: a relative value does not count.
std::optional<std::filesystem::path> absolute_from_environment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    std::filesystem::path path(value);
    if (!path.is_absolute()) return std::nullopt;
    return path;
}

}  // namespace

std::optional<std::filesystem::path> local_app_data_folder() {
    if (auto data_home = absolute_from_environment("XDG_DATA_HOME")) return data_home;
    if (auto home = absolute_from_environment("HOME")) return *home / ".local" / "share";
    return std::nullopt;
}

}  // namespace context
