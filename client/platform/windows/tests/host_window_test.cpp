#include "web_view/host_window.h"

#include "platform/termination_request.h"
#include "pump_messages.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace platform::webview2 {
namespace {

template <class E>
bool heard(const std::vector<HostWindowEvent>& events) {
    for (const auto& event : events)
        if (std::holds_alternative<E>(event)) return true;
    return false;
}

// Smaller than the client's own window, so that it fits Wine's default screen.
constexpr WindowSize kSize{900, 650};
constexpr WindowSize kMinimumSize{700, 500};

class HostWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto created =
            HostWindow::create({"Tessovi's Hub", kSize, kMinimumSize},
                               {[this](HostWindowEvent event) { events_.push_back(event); },
                                [this](RECT client) { client_ = client; }});
        ASSERT_TRUE(created) << created.error().message;
        window_ = std::move(*created);
        dpi_ = GetDpiForWindow(window_->handle());
    }

    WindowSize client() const { return {client_.right, client_.bottom}; }
    int physical(int logical) const { return MulDiv(logical, static_cast<int>(dpi_), 96); }

    std::vector<HostWindowEvent> events_;
    RECT client_{};
    UINT dpi_ = 96;
    std::unique_ptr<HostWindow> window_;  // last: its end reports to the members above
};

TEST_F(HostWindowTest, OpensWithItsTitleIconAndSize) {
    HWND window = window_->handle();
    wchar_t title[64] = {};
    GetWindowTextW(window, title, 64);
    EXPECT_EQ(std::wstring(title), L"Tessovi's Hub");
    EXPECT_NE(SendMessageW(window, WM_GETICON, ICON_BIG, 0), 0);
    EXPECT_NE(SendMessageW(window, WM_GETICON, ICON_SMALL, 0), 0);
    EXPECT_TRUE(IsWindowVisible(window));
    ASSERT_TRUE(pump_until([&] {
        return client() == WindowSize{physical(kSize.width), physical(kSize.height)};
    })) << client().width
        << "x" << client().height;
}

TEST_F(HostWindowTest, ReportsResizesAndKeepsItsMinimumSize) {
    ASSERT_TRUE(window_->apply(window_command::SetSize{{physical(800), physical(600)}}));
    ASSERT_TRUE(pump_until([&] { return client() == WindowSize{physical(800), physical(600)}; }));
    ASSERT_TRUE(heard<host_event::Resized>(events_));
    EXPECT_EQ(std::get<host_event::Resized>(events_.back()).size,
              (WindowSize{physical(800), physical(600)}));

    ASSERT_TRUE(window_->apply(window_command::SetSize{{300, 200}}));
    ASSERT_TRUE(pump_until([&] {
        return client() == WindowSize{physical(kMinimumSize.width), physical(kMinimumSize.height)};
    })) << client().width
        << "x" << client().height;
}

TEST_F(HostWindowTest, MaximisesRestoresAndToggles) {
    HWND window = window_->handle();
    ASSERT_TRUE(window_->apply(window_command::Maximize{}));
    EXPECT_TRUE(IsZoomed(window));
    ASSERT_TRUE(window_->apply(window_command::ToggleMaximize{}));
    EXPECT_FALSE(IsZoomed(window));
    ASSERT_TRUE(window_->apply(window_command::ToggleMaximize{}));
    EXPECT_TRUE(IsZoomed(window));
    ASSERT_TRUE(window_->apply(window_command::Restore{}));
    EXPECT_FALSE(IsZoomed(window));
}

TEST_F(HostWindowTest, ReportsMovesAndFocus) {
    ASSERT_TRUE(window_->apply(window_command::SetPosition{{40, 30}}));
    ASSERT_TRUE(pump_until([&] {
        return heard<host_event::Moved>(events_) &&
               std::get<host_event::Moved>(events_.back()).position == WindowPosition{40, 30};
    }));

    ASSERT_TRUE(window_->apply(window_command::Focus{}));
    ASSERT_TRUE(pump_until([&] { return GetForegroundWindow() == window_->handle(); }));
    EXPECT_TRUE(heard<host_event::Focused>(events_));

    // Another window takes the focus.
    HWND other = CreateWindowExW(0, L"STATIC", L"other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                                 200, 200, nullptr, nullptr, nullptr, nullptr);
    SetForegroundWindow(other);
    EXPECT_TRUE(pump_until([&] { return heard<host_event::Blurred>(events_); }));
    DestroyWindow(other);
}

TEST_F(HostWindowTest, AskedToCloseItStaysOpenUntilTheCloseCommand) {
    HWND window = window_->handle();
    PostMessageW(window, WM_CLOSE, 0, 0);
    ASSERT_TRUE(pump_until([&] { return heard<host_event::CloseRequested>(events_); }));
    EXPECT_TRUE(IsWindow(window));
    EXPECT_FALSE(heard<host_event::Destroyed>(events_));

    ASSERT_TRUE(window_->apply(window_command::Close{}));
    EXPECT_FALSE(IsWindow(window));
    EXPECT_TRUE(std::holds_alternative<host_event::Destroyed>(events_.back()));
    EXPECT_FALSE(window_->apply(window_command::Focus{}));
    EXPECT_FALSE(window_->run_on_window_thread([] {}));
}

// A program with windows hears of log-off and shut-down through them, not through its console
// handler: they run what a console event runs, and let the session end.
TEST_F(HostWindowTest, TheSessionsEndRunsWhatATerminationRequestRuns) {
    auto ran = std::make_shared<int>(0);
    ASSERT_TRUE(on_termination_request([ran] { ++*ran; }));
    HWND window = window_->handle();
    EXPECT_TRUE(SendMessageW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF));
    EXPECT_EQ(*ran, 1);
    SendMessageW(window, WM_ENDSESSION, FALSE, 0);  // another program kept the session
    EXPECT_EQ(*ran, 1);
    SendMessageW(window, WM_ENDSESSION, TRUE, 0);
    EXPECT_EQ(*ran, 2);
    EXPECT_TRUE(on_termination_request({}));
}

TEST_F(HostWindowTest, ReportsANewScaleFactorWithTheSuggestedSize) {
    HWND window = window_->handle();
    RECT outer{};
    GetWindowRect(window, &outer);
    const RECT suggested{outer.left, outer.top, outer.left + (outer.right - outer.left) * 3 / 2,
                         outer.top + (outer.bottom - outer.top) * 3 / 2};
    SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
    ASSERT_TRUE(heard<host_event::ScaleFactorChanged>(events_));
    const auto& changed = std::get<host_event::ScaleFactorChanged>(events_.back());
    EXPECT_DOUBLE_EQ(changed.scale_factor, 1.5);
    RECT client{};
    GetClientRect(window, &client);
    EXPECT_EQ(changed.size, (WindowSize{client.right, client.bottom}));
    EXPECT_GT(changed.size.width, physical(kSize.width));
}

TEST_F(HostWindowTest, ReportsTheThemeOnlyWhenItChanges) {
    constexpr wchar_t kKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
    auto set_light = [&](DWORD light) {
        ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kKey, L"AppsUseLightTheme", REG_DWORD, &light,
                                  sizeof light),
                  ERROR_SUCCESS);
    };
    auto themes_heard = [&] {
        std::vector<Theme> themes;
        for (const auto& event : events_)
            if (const auto* changed = std::get_if<host_event::ThemeChanged>(&event))
                themes.push_back(changed->theme);
        return themes;
    };
    auto colour_set_changed = [&] {
        SendMessageW(window_->handle(), WM_SETTINGCHANGE, 0,
                     reinterpret_cast<LPARAM>(L"ImmersiveColorSet"));
    };
    // Light to begin with, whatever the window first saw.
    set_light(1);
    colour_set_changed();
    events_.clear();
    set_light(0);
    colour_set_changed();
    colour_set_changed();  // an accent colour change: the same theme
    SendMessageW(window_->handle(), WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"Policy"));
    set_light(1);
    colour_set_changed();
    EXPECT_EQ(themes_heard(), (std::vector<Theme>{Theme::Dark, Theme::Light}));
    RegDeleteKeyValueW(HKEY_CURRENT_USER, kKey, L"AppsUseLightTheme");
}

TEST_F(HostWindowTest, TasksFromOtherThreadsRunOnTheWindowsThreadInOrder) {
    const DWORD window_thread = GetCurrentThreadId();
    std::vector<int> ran;
    bool all_on_window_thread = true;
    std::thread poster([&] {
        for (int i = 0; i < 100; ++i) {
            ASSERT_TRUE(window_->run_on_window_thread([&, i] {
                all_on_window_thread =
                    all_on_window_thread && GetCurrentThreadId() == window_thread;
                ran.push_back(i);
            }));
        }
    });
    poster.join();
    ASSERT_TRUE(pump_until([&] { return ran.size() == 100; }));
    EXPECT_TRUE(all_on_window_thread);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(ran[i], i);
}

}  // namespace
}  // namespace platform::webview2
