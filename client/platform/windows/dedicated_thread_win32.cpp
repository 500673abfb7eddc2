#include <windows.h>

#include <string>

#include "common/utf.h"
#include "platform/dedicated_thread.h"

namespace platform {

namespace {

struct ThreadStart {
    std::wstring name;
    const std::function<void()>* body;
};

// Windows 10 1607 and later name threads; looked up so that older systems still run.
void name_current_thread(const std::wstring& name) {
    using SetThreadDescriptionFunction = HRESULT(WINAPI*)(HANDLE, PCWSTR);
    const auto set_description =
        reinterpret_cast<SetThreadDescriptionFunction>(reinterpret_cast<void*>(
            ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription")));
    if (set_description != nullptr) set_description(::GetCurrentThread(), name.c_str());
}

DWORD WINAPI thread_main(void* argument) {
    const auto* start = static_cast<const ThreadStart*>(argument);
    name_current_thread(start->name);
    (*start->body)();
    return 0;
}

}  // namespace

common::Result<void, OsError> run_on_dedicated_thread(std::string_view name, std::size_t stack_size,
                                                      const std::function<void()>& body) {
    const std::u16string wide = common::utf8_to_utf16(name);
    ThreadStart start{std::wstring(wide.begin(), wide.end()), &body};
    HANDLE thread = ::CreateThread(nullptr, stack_size, &thread_main, &start,
                                   STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (thread == nullptr) return common::Failure{last_os_error()};
    ::WaitForSingleObject(thread, INFINITE);
    ::CloseHandle(thread);
    return {};
}

}  // namespace platform
