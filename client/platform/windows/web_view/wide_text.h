#pragma once
// UTF-8 to the Windows API's UTF-16 and back.

#include <objbase.h>
#include <windows.h>

#include <string>
#include <string_view>

#include "common/utf.h"

namespace platform::webview2 {

inline std::wstring wide(std::string_view text) {
    auto utf16 = common::utf8_to_utf16(text);
    return std::wstring(utf16.begin(), utf16.end());
}

inline std::string utf8(std::wstring_view text) {
    return common::utf16_to_utf8(
        std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
}

// Takes a string the runtime handed out through an out parameter, and frees it.
inline std::string take_co_task_text(LPWSTR text) {
    if (!text) return {};
    std::string taken = utf8(text);
    CoTaskMemFree(text);
    return taken;
}

}  // namespace platform::webview2
