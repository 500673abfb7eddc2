#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <optional>
#include <string>
#include <vector>

#include "common/utf.h"
#include "platform/window_list.h"

namespace platform {

namespace {

// A window may vanish between two requests; Xlib's default handler would end the process
// for the BadWindow that follows. The failed request already reports failure to its caller.
int ignore_x_error(Display*, XErrorEvent*) {
    return 0;
}

// Frees what Xlib allocated.
template <class T>
struct XFreeDeleter {
    void operator()(T* data) const { XFree(data); }
};
template <class T>
using XPointer = std::unique_ptr<T, XFreeDeleter<T>>;

// The value of one window property, as Xlib returns it.
struct Property {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    XPointer<unsigned char> data;
};

// Window types that the desktop treats as tool windows rather than application windows.
constexpr const char* kToolWindowTypes[] = {
    "_NET_WM_WINDOW_TYPE_UTILITY", "_NET_WM_WINDOW_TYPE_TOOLBAR", "_NET_WM_WINDOW_TYPE_MENU",
    "_NET_WM_WINDOW_TYPE_DOCK",    "_NET_WM_WINDOW_TYPE_SPLASH",  "_NET_WM_WINDOW_TYPE_TOOLTIP",
};

class X11WindowList final : public WindowList {
  public:
    explicit X11WindowList(Display* display) : display_(display) {
        XSetErrorHandler(&ignore_x_error);
        client_list_ = atom("_NET_CLIENT_LIST");
        window_type_ = atom("_NET_WM_WINDOW_TYPE");
        net_wm_name_ = atom("_NET_WM_NAME");
        net_wm_pid_ = atom("_NET_WM_PID");
        utf8_string_ = atom("UTF8_STRING");
        for (const char* name : kToolWindowTypes) tool_types_.push_back(atom(name));
    }
    X11WindowList(const X11WindowList&) = delete;
    X11WindowList& operator=(const X11WindowList&) = delete;
    ~X11WindowList() override { XCloseDisplay(display_); }

    bool enum_windows(const std::function<bool(WindowHandle)>& visit) override {
        std::optional<std::vector<Window>> windows = managed_windows();
        if (!windows) windows = root_children();
        if (!windows) return false;
        for (const Window window : *windows) {
            if (!visit(static_cast<WindowHandle>(window))) break;
        }
        return true;
    }

    bool is_window_visible(WindowHandle window) override {
        XWindowAttributes attributes;
        return XGetWindowAttributes(display_, to_window(window), &attributes) != 0 &&
               attributes.map_state == IsViewable;
    }

    std::int64_t extended_style(WindowHandle window) override {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display_, to_window(window), &attributes) != 0 &&
            attributes.override_redirect) {
            return kToolWindowStyle;
        }
        const Property types = property(window, window_type_, XA_ATOM);
        const auto* atoms = reinterpret_cast<const unsigned long*>(types.data.get());
        for (unsigned long i = 0; types.format == 32 && i < types.count; ++i) {
            if (std::find(tool_types_.begin(), tool_types_.end(), atoms[i]) != tool_types_.end()) {
                return kToolWindowStyle;
            }
        }
        return 0;
    }

    std::int32_t window_text_length(WindowHandle window) override {
        return static_cast<std::int32_t>(title(window).size());
    }

    std::int32_t window_text(WindowHandle window, char16_t* buffer,
                             std::int32_t capacity) override {
        if (capacity <= 0) return 0;
        const std::u16string text = title(window);
        const auto copied =
            std::min<std::size_t>(text.size(), static_cast<std::size_t>(capacity) - 1);
        std::copy_n(text.begin(), copied, buffer);
        buffer[copied] = u'\0';
        return static_cast<std::int32_t>(copied);
    }

    std::uint32_t window_process_id(WindowHandle window) override {
        const Property pid = property(window, net_wm_pid_, XA_CARDINAL);
        if (pid.format != 32 || pid.count < 1) return 0;
        return static_cast<std::uint32_t>(*reinterpret_cast<const unsigned long*>(pid.data.get()));
    }

    std::uint32_t current_process_id() override { return static_cast<std::uint32_t>(::getpid()); }

  private:
    static Window to_window(WindowHandle handle) { return static_cast<Window>(handle); }

    Atom atom(const char* name) { return XInternAtom(display_, name, False); }

    Property property(WindowHandle window, Atom name, Atom type) {
        Property result;
        unsigned char* data = nullptr;
        unsigned long remaining = 0;
        if (XGetWindowProperty(display_, to_window(window), name, 0, LONG_MAX / 4, False, type,
                               &result.type, &result.format, &result.count, &remaining,
                               &data) != Success) {
            return {};
        }
        result.data.reset(data);
        if (result.type != type && type != AnyPropertyType) return {};
        return result;
    }

    // The windows a window manager manages, in its order; none without a window manager.
    std::optional<std::vector<Window>> managed_windows() {
        const Property list = property(static_cast<WindowHandle>(DefaultRootWindow(display_)),
                                       client_list_, XA_WINDOW);
        if (list.format != 32 || !list.data) return std::nullopt;
        const auto* ids = reinterpret_cast<const unsigned long*>(list.data.get());
        return std::vector<Window>(ids, ids + list.count);
    }

    std::optional<std::vector<Window>> root_children() {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count) ==
            0) {
            return std::nullopt;
        }
        XPointer<Window> owned(children);
        return std::vector<Window>(children, children + count);
    }

    // _NET_WM_NAME in UTF-8, or else WM_NAME in whatever encoding it declares.
    std::u16string title(WindowHandle window) {
        const Property name = property(window, net_wm_name_, utf8_string_);
        if (name.format == 8 && name.data) {
            return common::utf8_to_utf16(
                std::string_view(reinterpret_cast<const char*>(name.data.get()), name.count));
        }
        XTextProperty text{};
        if (XGetWMName(display_, to_window(window), &text) == 0 || text.value == nullptr) return {};
        XPointer<unsigned char> owned(text.value);
        char** list = nullptr;
        int count = 0;
        std::string utf8;
        if (Xutf8TextPropertyToTextList(display_, &text, &list, &count) >= Success && list) {
            for (int i = 0; i < count; ++i) utf8 += list[i];
            XFreeStringList(list);
        }
        return common::utf8_to_utf16(utf8);
    }

    Display* display_;
    Atom client_list_, window_type_, net_wm_name_, net_wm_pid_, utf8_string_;
    std::vector<Atom> tool_types_;
};

// Stands in when there is no X server: a desktop without windows.
class NoWindows final : public WindowList {
  public:
    bool enum_windows(const std::function<bool(WindowHandle)>&) override { return false; }
    bool is_window_visible(WindowHandle) override { return false; }
    std::int64_t extended_style(WindowHandle) override { return 0; }
    std::int32_t window_text_length(WindowHandle) override { return 0; }
    std::int32_t window_text(WindowHandle, char16_t*, std::int32_t) override { return 0; }
    std::uint32_t window_process_id(WindowHandle) override { return 0; }
    std::uint32_t current_process_id() override { return static_cast<std::uint32_t>(::getpid()); }
};

}  // namespace

std::unique_ptr<WindowList> make_desktop_window_list() {
    if (Display* display = XOpenDisplay(nullptr)) return std::make_unique<X11WindowList>(display);
    return std::make_unique<NoWindows>();
}

}  // namespace platform
