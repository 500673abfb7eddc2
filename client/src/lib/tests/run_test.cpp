#include "client/run.h"

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>
#include <thread>

#include "client/capture_control.h"
#include "client/native_media_state.h"
#include "framework/app.h"
#include "recording_host.h"
#include "scripted_window_list.h"

namespace {

using framework::fakes::RecordingHost;

struct Outcome {
    int status;
    std::string standard_error;
};

// Lends a recording host to start-up, and tells when a window has been opened.
class BorrowedHost final : public platform::WebViewHost {
  public:
    BorrowedHost(RecordingHost& inner, std::promise<void>* opened)
        : inner_(inner), opened_(opened) {}
    common::Result<std::unique_ptr<platform::WebView>> open(
        platform::WebViewOptions options, platform::WebViewHandlers handlers) override {
        auto view = inner_.open(std::move(options), std::move(handlers));
        if (view && opened_) opened_->set_value();
        return view;
    }

  private:
    RecordingHost& inner_;
    std::promise<void>* opened_;
};

// Start-up with a recording host in place of the web view, and the web view's data folder
// in the build tree; `arrange` adjusts the services.
Outcome start(RecordingHost& host, std::function<void(client::StartupServices&)> arrange,
              std::promise<void>* opened = nullptr) {
    client::StartupServices services{
        [] {
            auto built = context::context_creation_thread_body();
            if (built)
                built->configuration.windowList[0].dataDirectory = TEST_SCRATCH_DIRECTORY "/run";
            return built;
        },
        [&host, opened]() -> common::Result<std::unique_ptr<platform::WebViewHost>> {
            return std::unique_ptr<platform::WebViewHost>(
                std::make_unique<BorrowedHost>(host, opened));
        },
        std::make_unique<client::testing::ScriptedWindowList>(), "/nonexistent/Sonquill"};
    arrange(services);
    ::testing::internal::CaptureStderr();
    const int status = client::run(std::move(services));
    return {status, ::testing::internal::GetCapturedStderr()};
}

TEST(Run, FatalStartUpFailuresEndWithStatus101AndTheirText) {
    struct Case {
        const char* what;
        std::function<void(client::StartupServices&)> arrange;
        bool host_refuses;
        std::string standard_error;
    };
    const Case cases[] = {
        {"the context build fails",
         [](client::StartupServices& s) {
             s.build_context = [] {
                 return common::Result<context::ApplicationContext>(
                     common::fail("frontendUrl: invalid URL"));
             };
         },
         false,
         "frontendUrl: invalid URL\nthe generated Morvy `Context` panicked during creation\n"},
        {"the context build throws",
         [](client::StartupServices& s) {
             s.build_context = []() -> common::Result<context::ApplicationContext> {
                 throw std::runtime_error("out of memory");
             };
         },
         false, "out of memory\nthe generated Morvy `Context` panicked during creation\n"},
        {"no web view host",
         [](client::StartupServices& s) {
             s.make_web_view_host = []() -> common::Result<std::unique_ptr<platform::WebViewHost>> {
                 return common::fail("no web view runtime");
             };
         },
         false, "erro ao executar Tessovi's Hub: no web view runtime\n"},
        {"window main cannot be created", [](client::StartupServices&) {}, true,
         "erro ao executar Tessovi's Hub: "},
    };
    for (const auto& c : cases) {
        RecordingHost host;
        host.refuse = c.host_refuses;
        const Outcome outcome = start(host, c.arrange);
        EXPECT_EQ(outcome.status, client::kFatalExitStatus) << c.what;
        EXPECT_EQ(outcome.standard_error.rfind(c.standard_error, 0), 0u)
            << c.what << ": " << outcome.standard_error;
    }
}

TEST(Run, WindowMainOpensOnTheFrontEndAndClosingItEndsTheRun) {
    RecordingHost host;
    std::promise<void> opened;
    std::thread closer([&] {
        // The host's side: once the window is open, the user closes it.
        opened.get_future().wait();
        if (!host.opened.empty()) host.destroy(0);
    });
    const Outcome outcome = start(
        host, [](client::StartupServices&) {}, &opened);
    // A run that ended without its window leaves nothing to close.
    if (host.opened.empty()) opened.set_value();
    closer.join();
    EXPECT_EQ(outcome.status, 0) << outcome.standard_error;
    ASSERT_EQ(host.opened.size(), 1u);
    EXPECT_EQ(host.opened[0].options.user_agent, "TessovisHubMorvy/3.1.2");
}

// The capture is stopped by the destruction of a window, and by nothing else.
TEST(StopOnWindowDestroyed, OnlyADestroyedWindowStopsTheCapture) {
    RecordingHost host;
    framework::Builder builder;
    builder.manage_in_place<client::NativeMediaState>();
    builder.on_window_event(client::stop_on_window_destroyed);
    std::vector<bool> running_after;  // one entry per event after the start, on the event loop
    bool started = false;
    builder.on_window_event(
        [&](const framework::Window& window, const framework::WindowEvent& event) {
            auto& state = *window.app.state<client::NativeMediaState>();
            if (std::holds_alternative<framework::window_event::WebviewCreated>(event)) {
                auto child = platform::spawn_with_output_pipe(STAND_IN_HELPER, "silent");
                ASSERT_TRUE(child);
                state.child.emplace(std::move(child->process));
                started = true;
                host.opened[0].handlers.on_window_event(platform::host_event::Focused{});
                host.opened[0].handlers.on_window_event(platform::host_event::Resized{{900, 700}});
                host.destroy(0);
                return;
            }
            if (!started) return;
            std::lock_guard guard(state.lock);
            running_after.push_back(state.child.has_value());
        });
    auto built = context::context_creation_thread_body();
    ASSERT_TRUE(built);
    built->configuration.windowList[0].dataDirectory = TEST_SCRATCH_DIRECTORY "/stop";
    auto app = std::move(builder).build(std::move(*built), host);
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->run());
    ASSERT_GE(running_after.size(), 3u);
    EXPECT_EQ(running_after.back(), false);  // after the destruction
    running_after.pop_back();
    for (const bool running : running_after) EXPECT_TRUE(running);
}

}  // namespace
