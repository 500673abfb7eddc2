#include <windows.h>

#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>

#include "context/data_folder.h"

namespace context {

std::optional<std::filesystem::path> local_app_data_folder() {
    PWSTR path = nullptr;
    const HRESULT hr = SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &path);
    // The buffer is the caller's to free even when the call fails.
    std::optional<std::filesystem::path> folder;
    if (SUCCEEDED(hr)) folder = std::filesystem::path(path);
    CoTaskMemFree(path);
    return folder;
}

}  // namespace context
