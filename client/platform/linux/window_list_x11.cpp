#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "client_processes.h"
#include "common/utf.h"
#include "platform/window_list.h"

namespace platform {

namespace {

// Frees what XCB allocated.
struct FreeDeleter {
    void operator()(void* data) const { std::free(data); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeDeleter>;
using PropertyReply = Reply<xcb_get_property_reply_t>;

// A property's whole value, whatever its length (the length is counted in 4-byte units).
constexpr std::uint32_t kWholeProperty = std::numeric_limits<std::uint32_t>::max() / 4;

// Window types that the desktop treats as tool windows rather than application windows.
constexpr const char* kToolWindowTypes[] = {
    "_NET_WM_WINDOW_TYPE_UTILITY", "_NET_WM_WINDOW_TYPE_TOOLBAR", "_NET_WM_WINDOW_TYPE_MENU",
    "_NET_WM_WINDOW_TYPE_DOCK",    "_NET_WM_WINDOW_TYPE_SPLASH",  "_NET_WM_WINDOW_TYPE_TOOLTIP",
};

// What the share-source tests read of one window. A window that is gone has the defaults.
struct WindowFacts {
    bool viewable = false;
    bool tool_window = false;
    std::u16string title;
    std::uint32_t process_id = 0;
};

// The requests for one window's facts, sent before any answer is waited for.
struct FactRequests {
    xcb_get_window_attributes_cookie_t attributes;
    xcb_get_property_cookie_t window_type, net_wm_name, wm_name, pid;
};

// Requests go out through XCB on Xlib's own connection: XCB hands back a cookie per request,
// so every request can be sent before the first answer is awaited, and a failed request
// (a window gone meanwhile) comes back as that request's error rather than to Xlib's handler.
class X11WindowList final : public WindowList {
  public:
    explicit X11WindowList(Display* display)
        : display_(display), connection_(XGetXCBConnection(display)) {
        std::vector<const char*> names = {"_NET_CLIENT_LIST", "_NET_WM_WINDOW_TYPE", "_NET_WM_NAME",
                                          "_NET_WM_PID", "UTF8_STRING"};
        names.insert(names.end(), std::begin(kToolWindowTypes), std::end(kToolWindowTypes));
        std::vector<xcb_atom_t> atoms = intern(names);
        client_list_ = atoms[0];
        window_type_ = atoms[1];
        net_wm_name_ = atoms[2];
        net_wm_pid_ = atoms[3];
        utf8_string_ = atoms[4];
        tool_types_.assign(atoms.begin() + 5, atoms.end());
    }
    X11WindowList(const X11WindowList&) = delete;
    X11WindowList& operator=(const X11WindowList&) = delete;
    ~X11WindowList() override { XCloseDisplay(display_); }

    bool enum_windows(const std::function<bool(WindowHandle)>& visit) override {
        const std::optional<std::vector<xcb_window_t>> windows = top_level_windows();
        if (!windows) return false;
        // Every property of every window is asked for at once, so the cost is a few round
        // trips whatever the number of windows; the queries `visit` makes answer from it.
        snapshot_ = fetch_facts(*windows);
        client_processes_.emplace(::getpid());
        struct Forget {
            X11WindowList& list;
            ~Forget() {
                list.snapshot_.clear();
                list.client_processes_.reset();
            }
        } forget{*this};
        for (const xcb_window_t window : *windows) {
            if (!visit(static_cast<WindowHandle>(window))) break;
        }
        return true;
    }

    bool is_window_visible(WindowHandle window) override { return facts(window).viewable; }

    std::int64_t extended_style(WindowHandle window) override {
        return facts(window).tool_window ? kToolWindowStyle : 0;
    }

    std::int32_t window_text_length(WindowHandle window) override {
        return static_cast<std::int32_t>(facts(window).title.size());
    }

    std::int32_t window_text(WindowHandle window, char16_t* buffer,
                             std::int32_t capacity) override {
        if (capacity <= 0) return 0;
        const std::u16string& text = facts(window).title;
        const auto copied =
            std::min<std::size_t>(text.size(), static_cast<std::size_t>(capacity) - 1);
        std::copy_n(text.begin(), copied, buffer);
        buffer[copied] = u'\0';
        return static_cast<std::int32_t>(copied);
    }

    std::uint32_t window_process_id(WindowHandle window) override {
        return facts(window).process_id;
    }

    bool is_client_process(std::uint32_t process_id) override {
        const auto process = static_cast<pid_t>(process_id);
        if (client_processes_) return client_processes_->contains(process);
        return ClientProcesses(::getpid()).contains(process);
    }

  private:
    std::vector<xcb_atom_t> intern(const std::vector<const char*>& names) {
        std::vector<xcb_intern_atom_cookie_t> cookies;
        for (const char* name : names) {
            cookies.push_back(xcb_intern_atom(connection_, 0,
                                              static_cast<std::uint16_t>(std::strlen(name)), name));
        }
        std::vector<xcb_atom_t> atoms;
        for (const auto cookie : cookies) {
            const auto answer = reply(xcb_intern_atom_reply, cookie);
            atoms.push_back(answer ? answer->atom : xcb_atom_t{XCB_ATOM_NONE});
        }
        return atoms;
    }

    // The answer to one request; nothing when it failed (its error is dropped here).
    template <class Answer, class Cookie>
    Reply<Answer> reply(Answer* (*wait)(xcb_connection_t*, Cookie, xcb_generic_error_t**),
                        Cookie cookie) {
        xcb_generic_error_t* error = nullptr;
        Reply<Answer> answer(wait(connection_, cookie, &error));
        std::free(error);
        return answer;
    }

    xcb_get_property_cookie_t ask_property(xcb_window_t window, xcb_atom_t name, xcb_atom_t type) {
        return xcb_get_property(connection_, 0, window, name, type, 0, kWholeProperty);
    }

    // The property's answer when it has the type asked for.
    PropertyReply property(xcb_get_property_cookie_t cookie, xcb_atom_t type) {
        PropertyReply answer = reply(xcb_get_property_reply, cookie);
        if (!answer || answer->type != type) return nullptr;
        return answer;
    }

    // The windows a window manager manages, in its order (_NET_CLIENT_LIST); without a window
    // manager the root's children. Both are asked for at once.
    std::optional<std::vector<xcb_window_t>> top_level_windows() {
        const xcb_window_t root = static_cast<xcb_window_t>(DefaultRootWindow(display_));
        const auto managed_cookie = ask_property(root, client_list_, XCB_ATOM_WINDOW);
        const auto tree_cookie = xcb_query_tree(connection_, root);
        const PropertyReply managed = property(managed_cookie, XCB_ATOM_WINDOW);
        const auto tree = reply(xcb_query_tree_reply, tree_cookie);
        if (managed && managed->format == 32) {
            const auto* ids =
                static_cast<const xcb_window_t*>(xcb_get_property_value(managed.get()));
            return std::vector<xcb_window_t>(ids, ids + managed->value_len);
        }
        if (!tree) return std::nullopt;
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        return std::vector<xcb_window_t>(children,
                                         children + xcb_query_tree_children_length(tree.get()));
    }

    std::unordered_map<xcb_window_t, WindowFacts> fetch_facts(
        const std::vector<xcb_window_t>& windows) {
        std::vector<FactRequests> requests;
        requests.reserve(windows.size());
        for (const xcb_window_t window : windows) {
            requests.push_back({xcb_get_window_attributes(connection_, window),
                                ask_property(window, window_type_, XCB_ATOM_ATOM),
                                ask_property(window, net_wm_name_, utf8_string_),
                                ask_property(window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY),
                                ask_property(window, net_wm_pid_, XCB_ATOM_CARDINAL)});
        }
        std::unordered_map<xcb_window_t, WindowFacts> facts;
        for (std::size_t i = 0; i < windows.size(); ++i) {
            facts.insert_or_assign(windows[i], collect(requests[i]));
        }
        return facts;
    }

    WindowFacts collect(const FactRequests& requests) {
        WindowFacts facts;
        const auto attributes = reply(xcb_get_window_attributes_reply, requests.attributes);
        const PropertyReply types = property(requests.window_type, XCB_ATOM_ATOM);
        const PropertyReply net_wm_name = property(requests.net_wm_name, utf8_string_);
        const PropertyReply wm_name = reply(xcb_get_property_reply, requests.wm_name);
        const PropertyReply pid = property(requests.pid, XCB_ATOM_CARDINAL);

        if (attributes) {
            facts.viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            facts.tool_window = attributes->override_redirect != 0;
        }
        if (types && types->format == 32) {
            const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(types.get()));
            facts.tool_window = facts.tool_window ||
                                std::any_of(atoms, atoms + types->value_len, [&](xcb_atom_t a) {
                                    return std::find(tool_types_.begin(), tool_types_.end(), a) !=
                                           tool_types_.end();
                                });
        }
        facts.title = title(net_wm_name.get(), wm_name.get());
        if (pid && pid->format == 32 && pid->value_len >= 1) {
            facts.process_id =
                *static_cast<const std::uint32_t*>(xcb_get_property_value(pid.get()));
        }
        return facts;
    }

    // _NET_WM_NAME in UTF-8, or else WM_NAME in whatever encoding it declares.
    std::u16string title(const xcb_get_property_reply_t* net_wm_name,
                         const xcb_get_property_reply_t* wm_name) {
        if (net_wm_name && net_wm_name->format == 8) {
            return common::utf8_to_utf16(std::string_view(
                static_cast<const char*>(xcb_get_property_value(net_wm_name)),
                static_cast<std::size_t>(xcb_get_property_value_length(net_wm_name))));
        }
        if (!wm_name || wm_name->type == XCB_ATOM_NONE) return {};
        // Xlib's conversion wants the value 0-terminated, as its own property calls give it.
        std::string value(static_cast<const char*>(xcb_get_property_value(wm_name)),
                          static_cast<std::size_t>(xcb_get_property_value_length(wm_name)));
        XTextProperty text{reinterpret_cast<unsigned char*>(value.data()), wm_name->type,
                           wm_name->format, wm_name->value_len};
        char** list = nullptr;
        int count = 0;
        std::string utf8;
        if (Xutf8TextPropertyToTextList(display_, &text, &list, &count) >= Success && list) {
            for (int i = 0; i < count; ++i) utf8 += list[i];
            XFreeStringList(list);
        }
        return common::utf8_to_utf16(utf8);
    }

    // The snapshot's facts during an enumeration; otherwise asked for there and then.
    const WindowFacts& facts(WindowHandle handle) {
        const auto window = static_cast<xcb_window_t>(handle);
        if (const auto found = snapshot_.find(window); found != snapshot_.end()) {
            return found->second;
        }
        lone_ = std::move(fetch_facts({window}).at(window));
        return lone_;
    }

    Display* display_;
    xcb_connection_t* connection_;
    xcb_atom_t client_list_, window_type_, net_wm_name_, net_wm_pid_, utf8_string_;
    std::vector<xcb_atom_t> tool_types_;
    // Only while enum_windows runs.
    std::unordered_map<xcb_window_t, WindowFacts> snapshot_;
    std::optional<ClientProcesses> client_processes_;
    WindowFacts lone_;  // the last window asked for outside an enumeration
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
    bool is_client_process(std::uint32_t process_id) override {
        return process_id == static_cast<std::uint32_t>(::getpid());
    }
};

}  // namespace

std::unique_ptr<WindowList> make_desktop_window_list() {
    if (Display* display = XOpenDisplay(nullptr)) return std::make_unique<X11WindowList>(display);
    return std::make_unique<NoWindows>();
}

}  // namespace platform
