// A close request held by a page listener, and let go when the page unlistens; and listeners
// that go with their documents. The Linux host cannot see a user's close, so the test runs the
// framework in-process with the page bridge and the real Linux host (headless Chromium on the
// stand-in front end) and asks for the close itself, as the host would on a user's click.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "context/application_context.h"
#include "framework/app.h"
#include "in_process_client.h"
#include "platform/web_view_host.h"
#include "stand_in_front_end.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A guard against hangs, not a speed goal.
constexpr auto kPatience = std::chrono::seconds(120);

// What the application's own window-event listener saw, in order.
class SeenEvents {
  public:
    void add(std::string what) {
        std::lock_guard lock(mutex_);
        seen_.push_back(std::move(what));
    }
    std::vector<std::string> all() {
        std::lock_guard lock(mutex_);
        return seen_;
    }

  private:
    std::mutex mutex_;  // guards seen_
    std::vector<std::string> seen_;
};

// A private folder with the stand-in front end in it, which the host, headless, opens.
class CloseRequestTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(stand_in.ready());
        // Headless: the host reads its extra arguments, and the data folder's parent, from here.
        ::unsetenv("DISPLAY");
        ::setenv("TESSOVI_WEBVIEW_ARGUMENTS", stand_in.browser_arguments().c_str(), 1);
        ::setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    static fs::path private_folder() {
        char text[] = "/tmp/close-request-XXXXXX";
        if (::mkdtemp(text) == nullptr) ADD_FAILURE() << "no private folder";
        return text;
    }

    const fs::path folder = private_folder();
    test_support::StandInFrontEnd stand_in{folder.string(), {FRONTEND_HOST}};
};

TEST_F(CloseRequestTest, APageListenerHoldsTheCloseUntilItUnlistens) {
    const int generation = stand_in.configure({{"mode", "test"}, {"scenario", "hold-close"}});

    SeenEvents seen;
    framework::Builder builder;
    builder.on_window_event(
        [&](const framework::Window& window, const framework::WindowEvent& event) {
            if (std::holds_alternative<framework::window_event::CloseRequested>(event)) {
                seen.add("close-requested " + window.label);
            }
            if (std::holds_alternative<framework::window_event::Destroyed>(event)) {
                seen.add("destroyed " + window.label);
            }
        });
    test_support::InProcessClient client;
    test_support::build_in_process_client(std::move(builder), client);
    if (HasFatalFailure()) return;
    auto& app = client.app;

    const framework::AppHandle handle = app->handle();
    std::optional<json> holding, requested, released;
    std::vector<std::string> seen_while_held;
    std::thread page_side([&] {
        const auto request_close = [&] { handle.post([handle] { handle.request_close("main"); }); };
        holding = stand_in.wait_for_report("holding", generation, kPatience);
        if (holding) {
            request_close();
            requested = stand_in.wait_for_report("close-requested", generation, kPatience);
            // The page's report after the request shows its window still open.
            released = stand_in.wait_for_report("released", generation, kPatience);
            seen_while_held = seen.all();
        }
        if (released) {
            request_close();
        } else {
            handle.exit();
        }
    });
    const auto ran = app->run();  // until window "main" is gone
    page_side.join();
    ASSERT_TRUE(ran) << ran.error().message;

    ASSERT_TRUE(holding) << "the page did not listen";
    ASSERT_TRUE(requested) << "the page did not receive the close request";
    EXPECT_EQ((*requested)["payload"], nullptr);
    ASSERT_TRUE(released) << "the page did not unlisten";
    EXPECT_EQ(seen_while_held, std::vector<std::string>{"close-requested main"});
    EXPECT_EQ(seen.all(), (std::vector<std::string>{"close-requested main", "close-requested main",
                                                    "destroyed main"}));
}

// The host of this platform, noting every script run in a given document.
class ScriptNotingHost final : public platform::WebViewHost {
  public:
    explicit ScriptNotingHost(std::unique_ptr<platform::WebViewHost> host)
        : host_(std::move(host)) {}

    common::Result<std::unique_ptr<platform::WebView>> open(
        platform::WebViewOptions options, platform::WebViewHandlers handlers) override {
        auto view = host_->open(std::move(options), std::move(handlers));
        if (!view) return view;
        return std::unique_ptr<platform::WebView>(new View(std::move(*view), *this));
    }

    // The documents that scripts containing `text` ran in, in order.
    std::vector<std::string> documents_running(const std::string& text) {
        std::lock_guard lock(mutex_);
        std::vector<std::string> documents;
        for (const auto& [document, script] : scripts_) {
            if (script.find(text) != std::string::npos) documents.push_back(document);
        }
        return documents;
    }

  private:
    class View final : public platform::WebView {
      public:
        View(std::unique_ptr<platform::WebView> view, ScriptNotingHost& host)
            : view_(std::move(view)), host_(host) {}
        common::Result<void> evaluate_script(std::string script) override {
            return view_->evaluate_script(std::move(script));
        }
        common::Result<void> evaluate_script_in(const std::string& document_id,
                                                std::string script) override {
            {
                std::lock_guard lock(host_.mutex_);
                host_.scripts_.emplace_back(document_id, script);
            }
            return view_->evaluate_script_in(document_id, std::move(script));
        }
        common::Result<void> apply(platform::WindowCommand command) override {
            return view_->apply(std::move(command));
        }

      private:
        std::unique_ptr<platform::WebView> view_;
        ScriptNotingHost& host_;
    };

    std::unique_ptr<platform::WebViewHost> host_;
    std::mutex mutex_;  // guards scripts_
    std::vector<std::pair<std::string, std::string>> scripts_;
};

TEST_F(CloseRequestTest, ReloadedAndRemovedDocumentsTakeTheirListenersWithThem) {
    constexpr int kReloads = 50;
    const int generation =
        stand_in.configure({{"mode", "test"}, {"scenario", "reloads"}, {"reloads", kReloads}});

    auto made = platform::make_web_view_host();
    ASSERT_TRUE(made) << made.error().message;
    auto noting = std::make_unique<ScriptNotingHost>(std::move(*made));
    auto& host = *noting;
    test_support::InProcessClient client;
    test_support::build_in_process_client(framework::Builder(), client, std::move(noting));
    if (HasFatalFailure()) return;
    auto& app = client.app;

    const framework::AppHandle handle = app->handle();
    std::optional<json> settled;
    std::vector<std::string> reached;
    std::thread page_side([&] {
        settled = stand_in.wait_for_report("reloads", generation, kPatience);
        if (settled) {
            // The listens ran their scripts already.
            const auto before = host.documents_running("documents-tick").size();
            EXPECT_TRUE(handle.emit("documents-tick", 1));
            std::promise<void> ran;
            // The emission's scripts are handed to the host on the loop, before this task.
            if (handle.post([&] { ran.set_value(); })) ran.get_future().wait();
            reached = host.documents_running("documents-tick");
            reached.erase(reached.begin(), reached.begin() + static_cast<std::ptrdiff_t>(before));
        }
        handle.exit();
    });
    const auto ran = app->run();
    page_side.join();
    ASSERT_TRUE(ran) << ran.error().message;

    ASSERT_TRUE(settled) << "the page did not finish its reloads";
    EXPECT_EQ((*settled)["reloads"], kReloads);
    EXPECT_EQ(reached.size(), 1u);
}

}  // namespace
