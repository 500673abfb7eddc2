#pragma once
// The top-level windows of the desktop, asked for the way the share-source enumeration needs:
// one call per property, so a window that disappears midway simply fails the next test. While
// `enum_windows` runs, an implementation may answer them from what it fetched for every window
// at once.

#include <cstdint>
#include <functional>
#include <memory>

namespace platform {

// A window handle read as a signed 64-bit integer (HWND on Windows, the X11 window id on Linux).
using WindowHandle = std::int64_t;

// The extended-style bit that marks a tool window.
inline constexpr std::int64_t kToolWindowStyle = 0x80;

// Not thread-safe: one thread (the event loop) uses a window list at a time.
class WindowList {
  public:
    virtual ~WindowList() = default;

    // Calls `visit` for each top-level window in the system's order until it returns false.
    // Returns false when the enumeration itself failed.
    virtual bool enum_windows(const std::function<bool(WindowHandle)>& visit) = 0;
    virtual bool is_window_visible(WindowHandle window) = 0;
    virtual std::int64_t extended_style(WindowHandle window) = 0;
    // Title length in UTF-16 units; 0 for no title or a window that is gone.
    virtual std::int32_t window_text_length(WindowHandle window) = 0;
    // Copies at most `capacity` - 1 units of the title and a terminating 0; returns the units
    // copied, 0 on failure.
    virtual std::int32_t window_text(WindowHandle window, char16_t* buffer,
                                     std::int32_t capacity) = 0;
    // The id of the process that owns the window; 0 when unknown.
    virtual std::uint32_t window_process_id(WindowHandle window) = 0;
    // True for the client's own process and for any other process whose windows are the
    // client's own (on Linux the web view's browser and its helpers, the client's descendants).
    virtual bool is_client_process(std::uint32_t process_id) = 0;
};

// The desktop's own list: Win32 on Windows; the X server named by DISPLAY on Linux (no
// windows at all when there is none).
std::unique_ptr<WindowList> make_desktop_window_list();

}  // namespace platform
