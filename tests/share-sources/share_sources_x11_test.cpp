// Share sources on a private Xvfb without a window manager: the windows of a test program,
// listed by the client's own enumeration over the desktop window list.

// gtest first: Xlib's macros (None, Bool) would break its templates.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "client/share_sources.h"
#include "foreign_windows.h"
#include "platform/window_list.h"
#include "xvfb_test.h"

namespace {

using test_support::ForeignWindow;
using test_support::ForeignWindows;
using test_support::WindowKind;

std::string id_of(unsigned long window) {
    return "window:" + std::to_string(window) + ":morvy";
}

class ShareSourcesX11 : public test_support::XvfbTest {
  protected:
    // A visible, titled window of this process, as the client's own windows are.
    Window make_own_window(const char* title) {
        const Window window =
            XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 100, 100, 0, 0, 0);
        const unsigned long pid = static_cast<unsigned long>(getpid());
        XChangeProperty(display_, window, XInternAtom(display_, "_NET_WM_PID", False), XA_CARDINAL,
                        32, PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
        XStoreName(display_, window, title);
        XMapWindow(display_, window);
        XSync(display_, False);
        return window;
    }

    static client::ShareSourceList enumerate() {
        return client::enumerate_share_sources(*platform::make_desktop_window_list());
    }
};

TEST_F(ShareSourcesX11, ListsTheProgramsVisibleTitledWindowsInNameOrder) {
    // The listed ones are opened in an order unlike the expected one.
    const std::vector<ForeignWindow> windows = {
        {WindowKind::Normal, "\xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1"},  // Ωμέγα
        {WindowKind::Normal, "Zulu"},
        {WindowKind::Normal, "\xC3\x81gua viva"},  // Água viva
        {WindowKind::Normal, " \t Caf\xC3\xA9  com  leite \xC2\xA0"},
        {WindowKind::Normal, "\xCE\xB1\xCE\xBB\xCF\x86\xCE\xB1"},  // αλφα
        {WindowKind::Normal, "zebra"},
        {WindowKind::Normal, " \t\xC2\xA0\xE3\x80\x80 "},  // white space only
        {WindowKind::Normal, ""},
        {WindowKind::Unmapped, "Oculta"},
        {WindowKind::OverrideRedirect, "Menu flutuante"},
        {WindowKind::Tool, "Ferramentas"},
    };
    ForeignWindows program(windows);
    ASSERT_TRUE(program.ready());
    const Window own = make_own_window("Tessovi's Hub");

    struct Expected {
        std::size_t window;
        std::string name;
    };
    const std::vector<Expected> expected = {
        {3, "Caf\xC3\xA9  com  leite"},
        {5, "zebra"},
        {1, "Zulu"},
        {2, "\xC3\x81gua viva"},
        {4, "\xCE\xB1\xCE\xBB\xCF\x86\xCE\xB1"},
        {0, "\xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1"},
    };
    const client::ShareSourceList listed = enumerate();
    ASSERT_EQ(listed.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(listed[i].name, expected[i].name);
        EXPECT_EQ(listed[i].id, id_of(program.window_id(expected[i].window)));
        EXPECT_EQ(listed[i].sourceType, "window");
        EXPECT_EQ(listed[i].processId, static_cast<std::uint32_t>(program.process_id()));
    }
    for (const client::ShareSource& source : listed) EXPECT_NE(source.id, id_of(own));
}

TEST_F(ShareSourcesX11, AnIdIsSelectableWhileItsWindowLasts) {
    ForeignWindows program({{WindowKind::Normal, "Fechar depois"}, {WindowKind::Normal, "Fica"}});
    ASSERT_TRUE(program.ready());
    const Window own = make_own_window("Tessovi's Hub");
    auto windows = platform::make_desktop_window_list();
    const std::string closing = id_of(program.window_id(0));
    const std::string staying = id_of(program.window_id(1));

    EXPECT_TRUE(client::select_process_audio_source(*windows, closing));
    EXPECT_TRUE(client::select_process_audio_source(*windows, staying));
    EXPECT_FALSE(client::select_process_audio_source(*windows, id_of(own)));

    ASSERT_TRUE(program.close(0));
    EXPECT_FALSE(client::select_process_audio_source(*windows, closing));
    EXPECT_TRUE(client::select_process_audio_source(*windows, staying));
}

// The web view's window belongs to the browser that the client started, not to the client's
// own process: a window of a descendant of this process stands in for it.
TEST_F(ShareSourcesX11, TheClientsDescendantsWindowsAreNotListed) {
    ForeignWindows web_view({{WindowKind::Normal, "hub.tessovis-hub.example"}},
                            test_support::Lineage::Descendant);
    ForeignWindows player({{WindowKind::Normal, "Leitor"}});
    ASSERT_TRUE(web_view.ready());
    ASSERT_TRUE(player.ready());
    ASSERT_NE(web_view.process_id(), getpid());

    const client::ShareSourceList listed = enumerate();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].id, id_of(player.window_id(0)));
    auto windows = platform::make_desktop_window_list();
    EXPECT_FALSE(client::select_process_audio_source(*windows, id_of(web_view.window_id(0))));
    EXPECT_TRUE(client::select_process_audio_source(*windows, id_of(player.window_id(0))));
}

}  // namespace
