#pragma once
// A real application over a recording web view host, its event loop on a thread of its own, so
// that a test can hand calls to the bridge where the framework would: on the loop.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "context/application_context.h"
#include "framework/app.h"
#include "recording_host.h"
#include "window_ready.h"

namespace bridge::testing {

// The test's application commands: "app_info" and a few that reply in other forms.
inline bool test_command_handler(const framework::AppHandle&, framework::Invoke& call) {
    if (call.command == "app_info") {
        call.reply.reply(
            framework::reply::Json{R"({"name":"Tessovi's Hub","platform":"windows"})"});
    } else if (call.command == "start_process_audio") {
        call.reply.reply(framework::reply::Json{"true"});
    } else if (call.command == "echo_body") {
        if (const auto* json = std::get_if<nlohmann::json>(&call.body)) {
            call.reply.reply(framework::reply::Json{json->dump()});
        } else {
            call.reply.reply(framework::reply::Raw{std::get<std::vector<std::uint8_t>>(call.body)});
        }
    } else {
        return false;
    }
    return true;
}

class RunningApp {
  public:
    explicit RunningApp(framework::CommandHandler handler = test_command_handler) {
        auto context = context::context_creation_thread_body();
        if (!context) ADD_FAILURE() << context.error().message;
        context->configuration.windowList[0].dataDirectory =
            std::filesystem::temp_directory_path() / "bridge-tests-web-view";
        framework::Builder builder;
        builder.invoke_handler(std::move(handler));
        builder.on_window_event([this](const framework::Window&, const framework::WindowEvent& e) {
            if (std::holds_alternative<framework::window_event::WebviewCreated>(e)) {
                ready_.created();
            }
        });
        auto app = std::move(builder).build(std::move(*context), host_);
        if (!app) ADD_FAILURE() << app.error().message;
        app_.emplace(std::move(*app));
        loop_ = std::thread([this] {
            (void)app_->run();
            ready_.loop_ended();
        });
        if (!ready_.wait()) ADD_FAILURE() << "the event loop ended before its window existed";
    }

    ~RunningApp() { destroy_window(); }

    framework::AppHandle handle() const { return app_->handle(); }

    // Runs `task` on the event loop and waits for it.
    template <class Task>
    void on_loop(Task task) {
        framework::fakes::run_on_loop(handle(), std::move(task));
    }

    // The scripts run in window "main" after the first `from`; once it is gone, those it ran.
    std::vector<std::string> scripts(std::size_t from = 0) {
        std::vector<std::string> all;
        if (!loop_.joinable()) {
            all = last_scripts_;
        } else {
            auto* view = host_.opened.at(0).view;
            std::lock_guard lock(view->mutex);
            if (from >= view->scripts.size()) return {};
            return {view->scripts.begin() + static_cast<std::ptrdiff_t>(from), view->scripts.end()};
        }
        if (from >= all.size()) return {};
        return {all.begin() + static_cast<std::ptrdiff_t>(from), all.end()};
    }

    // The document each script of window "main" ran in, in their order, while it is open.
    std::vector<std::string> script_documents() {
        auto* view = host_.opened.at(0).view;
        std::lock_guard lock(view->mutex);
        return view->script_documents;
    }

    // The window goes away; with the last window the event loop ends.
    void destroy_window() {
        if (!loop_.joinable()) return;
        if (!host_.opened.empty()) {
            last_scripts_ = scripts();
            host_.destroy(0);
        }
        loop_.join();
    }

  private:
    framework::fakes::RecordingHost host_;
    std::optional<framework::App> app_;
    framework::fakes::WindowReady ready_;
    std::thread loop_;
    std::vector<std::string> last_scripts_;
};

}  // namespace bridge::testing
