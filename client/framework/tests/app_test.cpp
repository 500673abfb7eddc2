#include "framework/app.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "context/build_settings.h"
#include "context/context_constants.h"
#include "framework/recording_delivery.h"
#include "recording_host.h"

namespace framework {
namespace {

namespace fs = std::filesystem;
using fakes::RecordingHost;
using ::testing::ElementsAre;

// A page bridge that records what reaches it and on which thread.
class RecordingBridge final : public PageBridge {
  public:
    std::vector<std::string> document_scripts(std::string_view window_label,
                                              std::string_view webview_label) override {
        return {"/* scripts of " + std::string(window_label) + "/" + std::string(webview_label) +
                " */"};
    }
    void handle_ipc_request(const AppHandle&, std::string_view label, platform::IpcRequest request,
                            platform::IpcResponder responder) override {
        requests.push_back(std::string(label) + " " + request.method);
        threads.push_back(std::this_thread::get_id());
        responder.respond({204, {}, ""});
    }
    void handle_message(const AppHandle&, std::string_view label,
                        platform::PostedMessage message) override {
        messages.push_back(std::string(label) + " " + message.text + " " + message.source);
        threads.push_back(std::this_thread::get_id());
    }
    void document_ended(std::string_view label, const std::string& document_id) override {
        ended.push_back(std::string(label) + " " + document_id);
        threads.push_back(std::this_thread::get_id());
    }

    std::vector<std::string> requests;
    std::vector<std::string> messages;
    std::vector<std::string> ended;
    std::vector<std::thread::id> threads;
};

struct Counter {
    int value = 0;
};

class AppTest : public ::testing::Test {
  protected:
    void SetUp() override {
        app_data_ = fs::temp_directory_path() /
                    (std::string("framework-app-test-") +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    void TearDown() override { fs::remove_all(app_data_); }

    App build(Builder builder) {
        auto built = context::context_creation_thread_body();
        EXPECT_TRUE(built) << built.error().message;
        // Keeps the tests out of the user's own application data.
        built->configuration.windowList[0].dataDirectory = app_data_ / "web view";
        auto app = std::move(builder).build(std::move(*built), host_);
        EXPECT_TRUE(app);
        return std::move(*app);
    }

    fs::path app_data_;
    RecordingHost host_;
    std::shared_ptr<RecordingDelivery> delivery_ = std::make_shared<RecordingDelivery>();
};

std::string kind(const WindowEvent& event) {
    return std::visit(
        [](const auto& e) -> std::string {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, window_event::WindowCreated>) return "window-created";
            if constexpr (std::is_same_v<E, window_event::WebviewCreated>) return "webview-created";
            if constexpr (std::is_same_v<E, window_event::Destroyed>) return "destroyed";
            if constexpr (std::is_same_v<E, window_event::CloseRequested>) return "close-requested";
            if constexpr (std::is_same_v<E, window_event::Resized>) return "resized";
            return "other";
        },
        event);
}

TEST_F(AppTest, OpensWindowMainFromTheConfigurationAndEndsWithTheLastWindow) {
    Builder builder;
    builder.event_delivery(delivery_).page_bridge(std::make_shared<RecordingBridge>());
    std::vector<std::string> heard;
    builder.on_window_event([&](const Window& window, const WindowEvent& event) {
        heard.push_back(window.label + " " + kind(event));
        if (std::holds_alternative<window_event::WebviewCreated>(event)) host_.destroy(0);
    });
    auto app = build(std::move(builder));
    ASSERT_TRUE(app.run());

    ASSERT_EQ(host_.opened.size(), 1u);
    const auto& options = host_.opened[0].options;
    EXPECT_EQ(options.url, context::kFrontendUrlText);
    EXPECT_EQ(options.user_agent, "TessovisHubMorvy/3.1.2");
    EXPECT_EQ(options.title, "Tessovi's Hub");
    EXPECT_EQ(options.size, (platform::WindowSize{1320, 860}));
    EXPECT_EQ(options.min_size, (platform::WindowSize{960, 640}));
    EXPECT_EQ(options.data_folder, app_data_ / "web view");
    EXPECT_THAT(options.document_scripts, ElementsAre("/* scripts of main/main */"));
    // The asset origin serves nothing, and no server on loopback may stand in for it.
    EXPECT_THAT(options.not_found_origins,
                ElementsAre("http://morvy.localhost", "https://morvy.localhost"));

    EXPECT_THAT(heard,
                ElementsAre("main window-created", "main webview-created", "main destroyed"));
    // The page hears each event before the application's listeners do.
    std::vector<std::string> delivered;
    for (auto& e : delivery_->window_events()) delivered.push_back(e.label + " " + kind(e.event));
    EXPECT_EQ(delivered, heard);
}

TEST_F(AppTest, AWindowThatCannotBeCreatedFailsTheRun) {
    host_.refuse = true;
    auto app = build(Builder());
    auto ran = app.run();
    ASSERT_FALSE(ran);
    EXPECT_EQ(ran.error().message, "window main: refused");
    // Its loop never ran and never will: nothing may wait for it.
    EXPECT_FALSE(app.handle().post([] {}));
}

TEST_F(AppTest, StateHoldsOneValuePerTypeForListenersAndCommands) {
    Builder builder;
    EXPECT_TRUE(builder.manage(Counter{41}));
    EXPECT_FALSE(builder.manage(Counter{0}));
    builder.invoke_handler([](const AppHandle& app, Invoke& invoke) {
        if (invoke.command != "count") return false;
        invoke.reply.reply(reply::Json{std::to_string(++app.state<Counter>()->value)});
        return true;
    });
    auto app = build(std::move(builder));
    auto handle = app.handle();
    EXPECT_EQ(handle.state<std::string>(), nullptr);

    std::vector<std::string> replies;
    auto call = [&](std::string command) {
        Invoke invoke{command,
                      nlohmann::json::object(),
                      {},
                      "main",
                      "main",
                      ReplySink([&](InvokeReply r) { replies.push_back(std::get<reply::Json>(r).text); })};
        return handle.handle_command(invoke);
    };
    EXPECT_TRUE(call("count"));
    EXPECT_FALSE(call("unknown"));
    EXPECT_THAT(replies, ElementsAre("42"));
}

TEST_F(AppTest, TheDefaultCommandHandlerHandlesNothing) {
    auto app = build(Builder());
    Invoke invoke{"app_info", nlohmann::json::object(),     {}, "main",
                  "main",     ReplySink([](InvokeReply) {})};
    EXPECT_FALSE(app.handle().handle_command(invoke));
}

TEST_F(AppTest, PageRequestsMessagesAndDocumentEndsReachTheBridgeOnTheEventLoop) {
    auto bridge = std::make_shared<RecordingBridge>();
    Builder builder;
    builder.page_bridge(bridge);
    std::vector<int> statuses;
    builder.on_window_event([&](const Window&, const WindowEvent& event) {
        if (!std::holds_alternative<window_event::WebviewCreated>(event)) return;
        // The host calls from its own thread.
        std::thread([&] {
            auto& handlers = host_.opened[0].handlers;
            handlers.on_ipc_request({"OPTIONS", "http://ipc.localhost/x", {}, ""},
                                    platform::IpcResponder([&](platform::IpcResponse r) {
                                        statuses.push_back(r.status);
                                    }));
            handlers.on_message({"hello", "https://frames.example/child"});
            handlers.on_document_ended("frame-document");
            handlers.on_window_event(platform::host_event::Destroyed{});
        }).join();
    });
    auto app = build(std::move(builder));
    ASSERT_TRUE(app.run());
    EXPECT_THAT(bridge->requests, ElementsAre("main OPTIONS"));
    EXPECT_THAT(bridge->messages, ElementsAre("main hello https://frames.example/child"));
    EXPECT_THAT(bridge->ended, ElementsAre("main frame-document"));
    EXPECT_THAT(statuses, ElementsAre(204));
    for (auto id : bridge->threads) EXPECT_EQ(id, std::this_thread::get_id());
}

TEST_F(AppTest, EmissionsFromEachThreadReachTheDeliveryInOrder) {
    Builder builder;
    builder.event_delivery(delivery_);
    auto app = build(std::move(builder));
    auto handle = app.handle();
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([handle, t] {
            for (int i = 0; i < 100; ++i) {
                ASSERT_TRUE(handle.emit_to("main", "native-process-audio", nlohmann::json{t, i}));
            }
        });
    }
    for (auto& thread : threads) thread.join();
    ASSERT_TRUE(handle.emit("everyone", nullptr));

    auto emissions = delivery_->emissions();
    ASSERT_EQ(emissions.size(), 301u);
    std::map<int, int> next;
    for (std::size_t k = 0; k < 300; ++k) {
        EXPECT_EQ(emissions[k].label, "main");
        int t = emissions[k].payload[0], i = emissions[k].payload[1];
        EXPECT_EQ(i, next[t]++);
    }
    EXPECT_EQ(emissions.back(), (RecordingDelivery::Emission{std::nullopt, "everyone", nullptr}));
}

TEST_F(AppTest, EmittingWithoutADeliveryIsAnError) {
    auto app = build(Builder());
    EXPECT_FALSE(app.handle().emit("x", nullptr));
    EXPECT_FALSE(app.handle().emit_to("main", "x", nullptr));
}

TEST_F(AppTest, ACloseRequestClosesTheWindowUnlessAPageHoldsIt) {
    // The request comes from the application, or from the host when the user closes the window.
    for (bool from_host : {false, true}) {
        for (bool held : {true, false}) {
            SCOPED_TRACE(std::string(held ? "held" : "not held") + (from_host ? ", host" : ""));
            SetUp();
            host_.opened.clear();
            delivery_ = std::make_shared<RecordingDelivery>();
            if (held) delivery_->hold_close_of("main");
            Builder builder;
            builder.event_delivery(delivery_);
            bool closed = false;
            std::vector<std::string> heard;
            builder.on_window_event([&](const Window& window, const WindowEvent& event) {
                heard.push_back(kind(event));
                if (!std::holds_alternative<window_event::WebviewCreated>(event)) return;
                if (from_host) {
                    host_.opened[0].handlers.on_window_event(
                        platform::host_event::CloseRequested{});
                } else {
                    window.app.request_close("main");
                }
                // Queued behind the host's request, so it runs once the request is handled.
                window.app.post([&] {
                    closed = host_.opened[0].view->close_requested;
                    host_.destroy(0);
                });
            });
            auto app = build(std::move(builder));
            ASSERT_TRUE(app.run());
            EXPECT_EQ(closed, !held);
            EXPECT_THAT(heard, ElementsAre("window-created", "webview-created", "close-requested",
                                           "destroyed"));
        }
    }
}

TEST_F(AppTest, HostEventsReachListenersAsWindowEvents) {
    namespace he = platform::host_event;
    const std::vector<fs::path> paths{"/tmp/a.txt", "/tmp/b c.txt"};
    const std::vector<std::pair<platform::HostWindowEvent, WindowEvent>> cases{
        {he::Resized{{1320, 860}}, window_event::Resized{{1320, 860}}},
        {he::Moved{{-8, 20}}, window_event::Moved{{-8, 20}}},
        {he::Focused{}, window_event::Focused{}},
        {he::Blurred{}, window_event::Blurred{}},
        {he::ScaleFactorChanged{1.5, {1980, 1290}},
         window_event::ScaleFactorChanged{1.5, {1980, 1290}}},
        {he::ThemeChanged{platform::Theme::Dark}, window_event::ThemeChanged{context::Theme::Dark}},
        {he::ThemeChanged{platform::Theme::Light},
         window_event::ThemeChanged{context::Theme::Light}},
        {he::DragEnter{paths, {10.5, 20.25}}, window_event::DragEnter{paths, {10.5, 20.25}}},
        {he::DragOver{{11, 21}}, window_event::DragOver{{11, 21}}},
        {he::DragDrop{paths, {12, 22}}, window_event::DragDrop{paths, {12, 22}}},
        {he::DragLeave{}, window_event::DragLeave{}},
    };
    Builder builder;
    std::vector<WindowEvent> heard;
    builder.on_window_event([&](const Window&, const WindowEvent& event) {
        if (std::holds_alternative<window_event::WebviewCreated>(event)) {
            for (const auto& [sent, expected] : cases)
                host_.opened[0].handlers.on_window_event(sent);
            host_.destroy(0);
        } else if (!std::holds_alternative<window_event::WindowCreated>(event) &&
                   !std::holds_alternative<window_event::Destroyed>(event)) {
            heard.push_back(event);
        }
    });
    auto app = build(std::move(builder));
    ASSERT_TRUE(app.run());
    ASSERT_EQ(heard.size(), cases.size());
    for (std::size_t k = 0; k < cases.size(); ++k) EXPECT_EQ(heard[k], cases[k].second) << k;
}

TEST_F(AppTest, CommandsReachTheNamedWindowAndFailForAnUnknownOne) {
    Builder builder;
    builder.on_window_event([&](const Window& window, const WindowEvent& event) {
        if (!std::holds_alternative<window_event::WebviewCreated>(event)) return;
        EXPECT_TRUE(window.app.evaluate_script("main", "1 + 1"));
        EXPECT_TRUE(window.app.apply("main", platform::window_command::Maximize{}));
        EXPECT_FALSE(window.app.evaluate_script("other", "1"));
        EXPECT_FALSE(window.app.apply("other", platform::window_command::Focus{}));
        auto* view = host_.opened[0].view;
        EXPECT_THAT(view->scripts, ElementsAre("1 + 1"));
        EXPECT_EQ(view->commands.size(), 1u);
        host_.destroy(0);
    });
    auto app = build(std::move(builder));
    ASSERT_TRUE(app.run());
}

TEST_F(AppTest, ScriptsFromOtherThreadsRunOnTheLoopInTheirOrderAndFailOnceItHasEnded) {
    Builder builder;
    std::thread other;
    std::vector<std::string> scripts;
    builder.on_window_event([&](const Window& window, const WindowEvent& event) {
        if (!std::holds_alternative<window_event::WebviewCreated>(event)) return;
        other = std::thread([app = window.app] {
            EXPECT_FALSE(app.on_event_loop());
            for (int i = 0; i < 50; ++i)
                EXPECT_TRUE(app.evaluate_script("main", std::to_string(i)));
            // A web view that is gone by the script's turn drops it.
            EXPECT_TRUE(app.evaluate_script("other", "dropped"));
            EXPECT_TRUE(app.for_each_webview([](WebviewScripts& view) {
                EXPECT_EQ(view.label(), "main");
                return view.evaluate_script("visited");
            }));
            app.post([app] {
                EXPECT_TRUE(app.on_event_loop());
                EXPECT_TRUE(app.for_each_webview(
                    [](WebviewScripts& view) { return view.evaluate_script("at once"); }));
            });
        });
        other.join();
        window.app.post([&] {
            scripts = host_.opened[0].view->scripts;
            host_.destroy(0);
        });
    });
    auto app = build(std::move(builder));
    ASSERT_TRUE(app.run());

    std::vector<std::string> expected;
    for (int i = 0; i < 50; ++i) expected.push_back(std::to_string(i));
    expected.push_back("visited");
    expected.push_back("at once");
    EXPECT_EQ(scripts, expected);
    EXPECT_FALSE(app.handle().on_event_loop());
    auto late = app.handle().evaluate_script("main", "late");
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error().message, "the window's event loop no longer accepts messages");
}

TEST_F(AppTest, TheResourceDirectoryHoldsTheRunningExecutable) {
    auto app = build(Builder());
    auto dir = app.handle().resource_dir();
    ASSERT_TRUE(dir) << dir.error().message;
    EXPECT_TRUE(fs::exists(*dir / "framework_tests") || fs::exists(*dir / "framework_tests.exe"))
        << *dir;
}

}  // namespace
}  // namespace framework
