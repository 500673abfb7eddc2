#include <windows.h>

#include "common/utf.h"
#include "platform/os_error.h"

namespace platform {

OsError os_error_from_code(int code) {
    wchar_t* text = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message;
    if (length != 0 && text != nullptr) {
        message = common::utf16_to_utf8(
            std::u16string_view(reinterpret_cast<const char16_t*>(text), length));
        ::LocalFree(text);
    }
    while (!message.empty() && (message.back() == ' ' || message.back() == '\t' ||
                                message.back() == '\r' || message.back() == '\n')) {
        message.pop_back();
    }
    return {code, std::move(message)};
}

OsError last_os_error() {
    return os_error_from_code(static_cast<int>(::GetLastError()));
}

}  // namespace platform
