#include <string>
#include <system_error>

#include "framework/path_service.h"

namespace framework {

common::Result<std::filesystem::path> resource_dir() {
    std::error_code error;
    auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return common::fail("read_symlink /proc/self/exe: " + error.message());
    return executable.parent_path();
}

}  // namespace framework
