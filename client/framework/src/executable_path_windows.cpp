#include <windows.h>

#include <string>
#include <vector>

#include "framework/path_service.h"

namespace framework {

common::Result<std::filesystem::path> resource_dir() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        DWORD length =
            GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) {
            return common::fail("GetModuleFileNameW failed: " + std::to_string(GetLastError()));
        }
        if (length < buffer.size()) {
            return std::filesystem::path(std::wstring(buffer.data(), length)).parent_path();
        }
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace framework
