// gtest first: Xlib's macros (None, Bool) would break its templates.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <string>

#include "platform/window_list.h"
#include "xvfb_test.h"

namespace {

// Windows made on a private Xvfb, without a window manager, so the list is the root's children.
class WindowListX11 : public test_support::XvfbTest {
  protected:
    struct Options {
        const char* utf8_name = nullptr;
        const char* latin1_name = nullptr;
        long pid = 0;
        bool mapped = true;
        bool override_redirect = false;
        const char* window_type = nullptr;
    };

    Window make_window(const Options& options) {
        XSetWindowAttributes attributes{};
        attributes.override_redirect = options.override_redirect;
        const Window window =
            XCreateWindow(display_, DefaultRootWindow(display_), 0, 0, 50, 50, 0, CopyFromParent,
                          InputOutput, CopyFromParent, CWOverrideRedirect, &attributes);
        if (options.utf8_name) {
            XChangeProperty(display_, window, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8,
                            PropModeReplace,
                            reinterpret_cast<const unsigned char*>(options.utf8_name),
                            static_cast<int>(std::string(options.utf8_name).size()));
        }
        if (options.latin1_name) XStoreName(display_, window, options.latin1_name);
        if (options.pid) {
            const unsigned long pid = static_cast<unsigned long>(options.pid);
            XChangeProperty(display_, window, atom("_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&pid), 1);
        }
        if (options.window_type) {
            const Atom type = atom(options.window_type);
            XChangeProperty(display_, window, atom("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32,
                            PropModeReplace, reinterpret_cast<const unsigned char*>(&type), 1);
        }
        if (options.mapped) XMapWindow(display_, window);
        XSync(display_, False);
        return window;
    }

    Atom atom(const char* name) { return XInternAtom(display_, name, False); }

    static std::u16string title_of(platform::WindowList& list, Window window) {
        const auto length = list.window_text_length(static_cast<platform::WindowHandle>(window));
        std::u16string buffer(static_cast<std::size_t>(length) + 1, u'\0');
        const auto copied = list.window_text(static_cast<platform::WindowHandle>(window),
                                             buffer.data(), length + 1);
        buffer.resize(static_cast<std::size_t>(copied));
        return buffer;
    }
};

TEST_F(WindowListX11, ReportsWindowsWithTheirProperties) {
    const Window plain = make_window({.utf8_name = "Caf\xC3\xA9 \xF0\x9F\x8E\xB5", .pid = 4242});
    const Window latin1 = make_window({.latin1_name = "Ol\xE1", .pid = 7});
    const Window hidden = make_window({.utf8_name = "hidden", .pid = 1, .mapped = false});
    const Window popup = make_window({.utf8_name = "popup", .override_redirect = true});
    const Window dock =
        make_window({.utf8_name = "dock", .window_type = "_NET_WM_WINDOW_TYPE_DOCK"});
    const Window untitled = make_window({});

    auto list = platform::make_desktop_window_list();
    std::vector<platform::WindowHandle> seen;
    ASSERT_TRUE(list->enum_windows([&](platform::WindowHandle h) {
        seen.push_back(h);
        return true;
    }));
    for (const Window w : {plain, latin1, hidden, popup, dock, untitled}) {
        EXPECT_NE(std::find(seen.begin(), seen.end(), static_cast<platform::WindowHandle>(w)),
                  seen.end());
    }

    EXPECT_EQ(title_of(*list, plain), u"Caf\u00E9 \U0001F3B5");
    EXPECT_EQ(list->window_process_id(static_cast<platform::WindowHandle>(plain)), 4242u);
    EXPECT_TRUE(list->is_window_visible(static_cast<platform::WindowHandle>(plain)));
    EXPECT_EQ(list->extended_style(static_cast<platform::WindowHandle>(plain)), 0);

    EXPECT_EQ(title_of(*list, latin1), u"Ol\u00E1");
    EXPECT_FALSE(list->is_window_visible(static_cast<platform::WindowHandle>(hidden)));
    EXPECT_EQ(list->extended_style(static_cast<platform::WindowHandle>(popup)),
              platform::kToolWindowStyle);
    EXPECT_EQ(list->extended_style(static_cast<platform::WindowHandle>(dock)),
              platform::kToolWindowStyle);
    EXPECT_EQ(list->window_text_length(static_cast<platform::WindowHandle>(untitled)), 0);
    EXPECT_EQ(list->window_process_id(static_cast<platform::WindowHandle>(untitled)), 0u);
}

TEST_F(WindowListX11, TitlesAreCutToTheBuffer) {
    const Window window = make_window({.utf8_name = "abcdef"});
    auto list = platform::make_desktop_window_list();
    char16_t buffer[4];
    EXPECT_EQ(list->window_text(static_cast<platform::WindowHandle>(window), buffer, 4), 3);
    EXPECT_EQ(std::u16string(buffer), u"abc");
}

TEST_F(WindowListX11, AWindowThatIsGoneFailsEveryQuery) {
    const Window window = make_window({.utf8_name = "short-lived", .pid = 9});
    XDestroyWindow(display_, window);
    XSync(display_, False);
    auto list = platform::make_desktop_window_list();
    const auto handle = static_cast<platform::WindowHandle>(window);
    EXPECT_FALSE(list->is_window_visible(handle));
    EXPECT_EQ(list->window_text_length(handle), 0);
    EXPECT_EQ(list->window_process_id(handle), 0u);
}

}  // namespace
