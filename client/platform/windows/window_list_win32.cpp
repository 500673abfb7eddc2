#include <windows.h>

#include "platform/window_list.h"

namespace platform {

namespace {

HWND to_hwnd(WindowHandle window) {
    return reinterpret_cast<HWND>(static_cast<INT_PTR>(window));
}

class Win32WindowList final : public WindowList {
  public:
    bool enum_windows(const std::function<bool(WindowHandle)>& visit) override {
        return ::EnumWindows(&Win32WindowList::forward, reinterpret_cast<LPARAM>(&visit)) != 0;
    }
    bool is_window_visible(WindowHandle window) override {
        return ::IsWindowVisible(to_hwnd(window)) != 0;
    }
    std::int64_t extended_style(WindowHandle window) override {
        return ::GetWindowLongPtrW(to_hwnd(window), GWL_EXSTYLE);
    }
    std::int32_t window_text_length(WindowHandle window) override {
        return ::GetWindowTextLengthW(to_hwnd(window));
    }
    std::int32_t window_text(WindowHandle window, char16_t* buffer,
                             std::int32_t capacity) override {
        return ::GetWindowTextW(to_hwnd(window), reinterpret_cast<wchar_t*>(buffer), capacity);
    }
    std::uint32_t window_process_id(WindowHandle window) override {
        DWORD process_id = 0;
        ::GetWindowThreadProcessId(to_hwnd(window), &process_id);
        return process_id;
    }
    // The web view's content is a child window of the client's own top-level window, and
    // EnumWindows reports top-level windows only, so the client's own id is the whole test.
    bool is_client_process(std::uint32_t process_id) override {
        return process_id == ::GetCurrentProcessId();
    }

  private:
    static BOOL CALLBACK forward(HWND window, LPARAM visit) {
        const auto& callback = *reinterpret_cast<const std::function<bool(WindowHandle)>*>(visit);
        return callback(static_cast<WindowHandle>(reinterpret_cast<INT_PTR>(window))) ? TRUE
                                                                                      : FALSE;
    }
};

}  // namespace

std::unique_ptr<WindowList> make_desktop_window_list() {
    return std::make_unique<Win32WindowList>();
}

}  // namespace platform
