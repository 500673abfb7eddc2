#pragma once
// Where the application finds its own files.

#include <filesystem>

#include "common/result.h"

namespace framework {

// The resource directory: the directory of the running executable.
common::Result<std::filesystem::path> resource_dir();

}  // namespace framework
