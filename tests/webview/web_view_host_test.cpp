// The Chromium web view host against a loopback https stand-in for the front end.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/web_view_host.h"
#include "stand_in_server.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using platform::IpcRequest;
using platform::IpcResponder;
using platform::IpcResponse;
using platform::PostedMessage;
using test_support::StandInServer;

constexpr const char* kUserAgent = "TessovisHubMorvy/3.1.2";
// This is the only document script options() installs; pages send window.__marker back, so a test
// can tell whether the script ran before the page's own code in every frame.
constexpr const char* kMarkerScript = "window.__marker = 'set by document script';";
// A guard against hangs, not a speed goal.
constexpr auto kPatience = std::chrono::seconds(60);

// What the host reported, with a wait for the next thing the test expects.
class Recorder {
  public:
    // The four handlers follow the order of WebViewHandlers' fields: IPC request, posted message,
    // host window event, and an empty fourth one. The first three store what they get under the
    // mutex and then wake every waiter.
    platform::WebViewHandlers handlers() {
        return {
            [this](IpcRequest request, IpcResponder responder) {
                // Chromium's host reads a body at once.
                request.read_body(body_limit, [&](common::Result<platform::IpcBody> body) {
                    request.body = !body             ? "(unreadable)"
                                   : body->too_large ? "(too large)"
                                                     : std::move(body->bytes);
                });
                // The request is stored first, so a waiter can already see it while on_request is
                // still running. on_request gets a reference to the stored copy together with the
                // responder. Without on_request, nothing here calls respond.
                record([&] { requests.push_back(std::move(request)); });
                if (on_request) on_request(requests.back(), std::move(responder));
            },
            [this](PostedMessage message) {
                record([&] { messages.push_back(std::move(message)); });
            },
            [this](platform::HostWindowEvent event) {
                record([&] {
                    // Destroyed events are only counted, while Resized sizes are appended in
                    // arrival order, so a test can check the latest size with sizes.back().
                    if (std::holds_alternative<platform::host_event::Destroyed>(event)) ++destroyed;
                    if (auto* resized = std::get_if<platform::host_event::Resized>(&event)) {
                        sizes.push_back(resized->size);
                    }
                });
            },
            {},
        };
    }

    // The predicate is checked under the mutex, once at the start and again after each notify_all
    // from record, so it may read the recorded fields directly. The call returns false when
    // patience runs out, which tests turn into assertion failures instead of hangs.
    template <class Predicate>
    bool wait_until(Predicate predicate, std::chrono::seconds patience = kPatience) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, patience, [&] { return predicate(); });
    }

    // Messages whose text parses as a JSON object, in arrival order, with their source.
    std::vector<std::pair<json, std::string>> json_messages() {
        // json::parse is called without exceptions, so a message that is not JSON gives a
        // discarded value instead of throwing. `messages` is read without taking the mutex here,
        // so a caller that needs a steady view holds the lock itself, as the worker test does.
        std::vector<std::pair<json, std::string>> parsed;
        for (auto& message : messages) {
            parsed.emplace_back(json::parse(message.text, nullptr, false), message.source);
        }
        return parsed;
    }

    std::mutex mutex;  // guards everything below
    std::condition_variable changed;
    std::vector<IpcRequest> requests;
    std::vector<PostedMessage> messages;
    int destroyed = 0;
    std::vector<platform::WindowSize> sizes;
    // The default limit is 1 << 20 = 1048576 bytes; the oversized test raises it to
    // platform::kLongestPageInput.
    std::size_t body_limit = std::size_t{1} << 20;
    // Called on the host's thread, outside the lock.
    std::function<void(const IpcRequest&, IpcResponder)> on_request;

  private:
    // The change runs under the lock and the notification comes after the lock is released, so
    // woken waiters do not at once block on the mutex still held here.
    template <class Change>
    void record(Change change) {
        {
            std::lock_guard lock(mutex);
            change();
        }
        changed.notify_all();
    }
};

// Names are compared without regard to case, so "origin" finds "Origin". The first matching header
// wins, and an empty string is returned when none matches, so a missing header and an empty one
// look the same to the tests.
std::string header(const IpcRequest& request, std::string_view name) {
    for (auto& h : request.headers) {
        if (std::equal(h.name.begin(), h.name.end(), name.begin(), name.end(),
                       [](char a, char b) { return std::tolower(a) == std::tolower(b); })) {
            return h.value;
        }
    }
    return "";
}

class WebViewHostTest : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        // One server serves the whole suite. Its two host names give the pages two distinct
        // origins, which the frame and origin tests need for cross-origin child documents.
        server_ = new StandInServer(TESSOVI_STAND_IN_PAGES, {"hub.test", "frames.test"});
        // The host is headless without a display, and reads its extra arguments from here.
        ::unsetenv("DISPLAY");
        ::setenv("TESSOVI_WEBVIEW_ARGUMENTS", server_->browser_arguments().c_str(), 1);
    }
    static void TearDownTestSuite() {
        // The server is deleted only after the last test, so every test's data folder under
        // server_->folder() lives until then.
        delete server_;
        server_ = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(server_->ready()) << "the stand-in server did not start";
        // Each test gets a fresh host. The data folder is named after the current test, so tests
        // never share cookies, while both runs of the cookie test share one folder.
        auto host = platform::make_web_view_host();
        ASSERT_TRUE(host) << host.error().message;
        host_ = std::move(*host);
        data_folder_ =
            server_->folder() / testing::UnitTest::GetInstance()->current_test_info()->name();
    }

    platform::WebViewOptions options(std::string page) {
        platform::WebViewOptions options;
        options.url = "https://hub.test/" + page;
        options.user_agent = kUserAgent;
        options.data_folder = data_folder_;
        // 1320x860 is the starting size; the resize test asks for a different size so that its
        // report stands apart from this one.
        options.size = {1320, 860};
        options.document_scripts = {kMarkerScript};
        return options;
    }

    std::unique_ptr<platform::WebView> open(std::string page) {
        auto view = host_->open(options(std::move(page)), recorder_.handlers());
        EXPECT_TRUE(view) << view.error().message;
        // When opening fails, the EXPECT records the host's message and nullptr is returned, so
        // the caller's ASSERT_TRUE(view) ends the test.
        return view ? std::move(*view) : nullptr;
    }

    static StandInServer* server_;
    std::unique_ptr<platform::WebViewHost> host_;
    fs::path data_folder_;
    Recorder recorder_;
};

StandInServer* WebViewHostTest::server_ = nullptr;

TEST_F(WebViewHostTest, OpensThePageWithTheUserAgentAndKeepsCookiesAcrossARestart) {
    // Messages pile up in the one recorder, so the first run waits for one message and the second
    // for two. Checking `destroyed` right after reset expects the Destroyed event to have been
    // recorded by the time reset returns.
    for (std::size_t run = 1; run <= 2; ++run) {
        auto view = open("app");
        ASSERT_TRUE(view);
        ASSERT_TRUE(recorder_.wait_until([&] { return recorder_.messages.size() == run; }));
        view.reset();
        EXPECT_EQ(recorder_.destroyed, static_cast<int>(run));
    }
    std::vector<json> pages;
    for (auto& request : server_->requests()) {
        if (request["path"] == "/app") pages.push_back(request);
    }
    ASSERT_EQ(pages.size(), 2u);
    for (auto& page : pages) EXPECT_EQ(page["user_agent"], kUserAgent);
    // The first visit arrives with no cookie. The second carries the cookie set during the first
    // run, which survived in the shared data folder across the restart.
    EXPECT_EQ(pages[0]["cookie"], "");
    EXPECT_EQ(pages[1]["cookie"], "visit=seen");
}

TEST_F(WebViewHostTest, DocumentScriptsRunFirstInEveryFrameAndMessagesCarryTheTrueAddress) {
    auto view = open("frames");
    ASSERT_TRUE(view);
    // Exactly two messages are expected, one per frame. They are keyed by their "frame" field, and
    // the source shows each frame's own address, including the cross-origin child on frames.test.
    ASSERT_TRUE(recorder_.wait_until([&] { return recorder_.messages.size() == 2; }));
    std::map<std::string, std::pair<json, std::string>> by_frame;
    for (auto& [text, source] : recorder_.json_messages())
        by_frame[text.value("frame", "")] = {text, source};
    ASSERT_EQ(by_frame.size(), 2u);
    EXPECT_EQ(by_frame["top"].first["marker"], "set by document script");
    EXPECT_EQ(by_frame["top"].second, "https://hub.test/frames");
    EXPECT_EQ(by_frame["child"].first["marker"], "set by document script");
    EXPECT_EQ(by_frame["child"].second, "https://frames.test/child");
}

TEST_F(WebViewHostTest, EachDocumentCarriesTheOriginTheBrowserGaveIt) {
    auto view = open("opaque");
    ASSERT_TRUE(view);
    // This waits for five messages and two requests. These give the seven map entries below; a
    // repeated key would collapse two entries and make the map comparison fail.
    EXPECT_TRUE(recorder_.wait_until(
        [&] { return recorder_.messages.size() == 5 && recorder_.requests.size() == 2; }));
    std::lock_guard lock(recorder_.mutex);
    std::map<std::string, std::string> origins;
    for (const auto& message : recorder_.messages) {
        const json text = json::parse(message.text, nullptr, false);
        // The origin comes from the host's record of the document, not from the message text, so
        // sandboxed, srcdoc and data documents show the browser's opaque "null".
        origins[text.value("frame", "")] = message.document.origin;
        // The world that reports origins is out of the page's reach.
        if (text.contains("originBinding")) EXPECT_EQ(text["originBinding"], "undefined");
    }
    for (const auto& request : recorder_.requests)
        origins["request from " + request.body] = request.document.origin;
    EXPECT_EQ(origins, (std::map<std::string, std::string>{
                           {"top", "https://hub.test"},
                           {"same-origin", "https://hub.test"},
                           {"sandboxed", "null"},
                           {"sandboxed/srcdoc", "null"},
                           {"data", "null"},
                           {"request from same-origin", "https://hub.test"},
                           {"request from sandboxed", "null"},
                       }));
}

TEST_F(WebViewHostTest, TheHostItselfAnswersEveryRequestOfANotFoundOrigin) {
    auto settings = options("app");
    settings.url = "http://morvy.localhost/app";
    settings.not_found_origins = {"http://morvy.localhost"};
    // This replaces kMarkerScript and posts the body text once the document is parsed. The text
    // "not found" shows that the page load was answered by the host for the listed origin.
    settings.document_scripts = {
        "addEventListener('DOMContentLoaded', () => "
        "chrome.webview.postMessage(document.body.textContent));"};
    auto view = host_->open(std::move(settings), recorder_.handlers());
    ASSERT_TRUE(view) << view.error().message;
    ASSERT_TRUE(recorder_.wait_until([&] { return !recorder_.messages.empty(); }));
    EXPECT_EQ(recorder_.messages[0].text, "not found");
    EXPECT_EQ(recorder_.messages[0].source, "http://morvy.localhost/app");
}

TEST_F(WebViewHostTest, IpcRequestsReachTheHandlerAfterTheirPreflightAndGetALateAnswer) {
    std::vector<std::thread> answerers;
    // A preflight is answered at once from the handler. The POST is answered 200 ms later from
    // another thread that owns the moved responder, which tests a late answer. The threads are
    // joined only after the page's reply arrives.
    recorder_.on_request = [&](const IpcRequest& request, IpcResponder responder) {
        IpcResponse response;
        response.headers = {{"access-control-allow-origin", "*"},
                            {"access-control-allow-headers", "*"},
                            {"access-control-expose-headers", "Morvy-Response"}};
        if (request.method == "OPTIONS") {
            responder.respond(std::move(response));
            return;
        }
        response.headers.push_back({"Morvy-Response", "ok"});
        response.headers.push_back({"content-type", "application/json"});
        response.body = R"({"answered":"later"})";
        answerers.emplace_back([responder = std::move(responder), response]() mutable {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            responder.respond(std::move(response));
        });
    };
    auto view = open("ipc");
    ASSERT_TRUE(view);
    ASSERT_TRUE(recorder_.wait_until([&] { return !recorder_.messages.empty(); }));
    for (auto& answerer : answerers) answerer.join();

    std::lock_guard lock(recorder_.mutex);
    ASSERT_EQ(recorder_.requests.size(), 2u);
    const IpcRequest& preflight = recorder_.requests[0];
    const IpcRequest& call = recorder_.requests[1];
    EXPECT_EQ(preflight.method, "OPTIONS");
    EXPECT_EQ(call.method, "POST");
    EXPECT_EQ(call.url, "http://ipc.localhost/x");
    EXPECT_EQ(header(call, "Origin"), "https://hub.test");
    EXPECT_EQ(header(call, "X-Custom"), "yes");
    EXPECT_EQ(header(call, "Morvy-Callback"), "7");
    EXPECT_EQ(call.body, R"({"a":1})");
    auto reply = json::parse(recorder_.messages[0].text);
    EXPECT_EQ(reply,
              (json{{"status", 200}, {"exposed", "ok"}, {"body", R"({"answered":"later"})"}}));
}

// A call that reaches the host once its document has been replaced is not the new document's.
TEST_F(WebViewHostTest, ACallOfAReplacedDocumentIsNamedForNoDocument) {
    std::optional<IpcResponder> preflight;
    // The preflight's responder is held back until the page has posted a message from its child
    // document, so the POST arrives only after the original document has been replaced. It is
    // stored under the mutex because the wait predicate reads `preflight`.
    recorder_.on_request = [&](const IpcRequest& request, IpcResponder responder) {
        if (request.method == "OPTIONS") {
            std::lock_guard lock(recorder_.mutex);
            preflight.emplace(std::move(responder));
            return;
        }
        responder.respond({200, {{"access-control-allow-origin", "*"}}, ""});
    };
    auto view = open("keepalive");
    ASSERT_TRUE(view);
    ASSERT_TRUE(recorder_.wait_until([&] { return preflight && !recorder_.messages.empty(); }));
    preflight->respond(
        {204, {{"access-control-allow-origin", "*"}, {"access-control-allow-headers", "*"}}, ""});
    ASSERT_TRUE(recorder_.wait_until([&] { return recorder_.requests.size() == 2; }));

    std::lock_guard lock(recorder_.mutex);
    const IpcRequest& call = recorder_.requests[1];
    ASSERT_EQ(call.method, "POST");
    EXPECT_EQ(header(call, "Origin"), "https://hub.test");
    EXPECT_EQ(recorder_.messages[0].source, "https://frames.test/child");
    // The message's document has an id while the late call has none, and its origin is "null" even
    // though its Origin header still names hub.test.
    EXPECT_FALSE(recorder_.messages[0].document.id.empty());
    EXPECT_EQ(call.document.id, "");
    EXPECT_EQ(call.document.origin, "null");
}

TEST_F(WebViewHostTest, ABodyIsReadOnlyWithinTheLimitAndLoneSurrogatesDoNotLoseACall) {
    recorder_.on_request = [](const IpcRequest&, IpcResponder responder) {
        responder.respond({200, {{"access-control-allow-origin", "*"}}, "answered"});
    };
    auto view = open("bodies");
    ASSERT_TRUE(view);
    ASSERT_TRUE(recorder_.wait_until([&] { return recorder_.messages.size() == 2; }));

    std::lock_guard lock(recorder_.mutex);
    // In the message text the lone surrogate arrives replaced by U+FFFD. The request body below
    // keeps its three raw bytes, and the call is still answered.
    EXPECT_EQ(recorder_.messages[0].text, "lone \xEF\xBF\xBD surrogate");
    EXPECT_EQ(json::parse(recorder_.messages[1].text),
              (json{{"large", "answered"}, {"surrogate", "answered"}}));
    std::map<std::string, std::string> bodies;
    for (const auto& request : recorder_.requests) bodies[request.url] = request.body;
    EXPECT_EQ(bodies["http://ipc.localhost/large"], "(too large)");
    // The literal is split so that "b" is not read as part of the \x80 hex escape.
    EXPECT_EQ(bodies["http://ipc.localhost/surrogate"],
              "a\xED\xA0\x80"
              "b");
}

// The host never holds such input whole; here it shows only as what arrives, and as the small
// body and message sent meanwhile, which arrive as sent.
TEST_F(WebViewHostTest, ABodyAndAMessageFarOverTheCapArriveTooLargeAndTheOthersAsSent) {
    // With the limit raised to the host's cap, "small" fits and the large body still goes over.
    // The wait allows 4 * kPatience, which is 240 seconds.
    recorder_.body_limit = platform::kLongestPageInput;
    recorder_.on_request = [](const IpcRequest&, IpcResponder responder) {
        responder.respond({200, {{"access-control-allow-origin", "*"}}, "answered"});
    };
    auto view = open("oversized");
    ASSERT_TRUE(view);
    // Chromium itself takes long to write such input into the pipe on a busy machine.
    ASSERT_TRUE(
        recorder_.wait_until([&] { return recorder_.messages.size() == 3; }, 4 * kPatience));

    std::lock_guard lock(recorder_.mutex);
    const auto& messages = recorder_.messages;
    EXPECT_TRUE(messages[0].too_large);
    // An oversized message arrives flagged, with empty text, but still carries its source.
    EXPECT_EQ(messages[0].text, "");
    EXPECT_EQ(messages[0].source, "https://hub.test/oversized");
    EXPECT_FALSE(messages[1].too_large);
    EXPECT_EQ(messages[1].text, "small message");
    EXPECT_EQ(json::parse(messages[2].text),
              (json{{"large", "answered"}, {"meanwhile", "answered"}}));
    std::map<std::string, std::string> bodies;
    for (const auto& request : recorder_.requests) bodies[request.url] = request.body;
    EXPECT_EQ(bodies["http://ipc.localhost/large"], "(too large)");
    EXPECT_EQ(bodies["http://ipc.localhost/meanwhile"], "small");
}

// Neither worker's call reaches the network: a dedicated worker's comes to the handler with
// its page's origin, like the page's own; a shared worker's is refused by the host.
TEST_F(WebViewHostTest, WorkersIpcRequestsReachTheHandlerOrAreRefused) {
    // Every call is answered the same way; the test then checks that only one of the two workers'
    // calls reached this handler.
    recorder_.on_request = [](const IpcRequest&, IpcResponder responder) {
        responder.respond({200, {{"access-control-allow-origin", "*"}}, "answered"});
    };
    auto view = open("worker");
    ASSERT_TRUE(view);
    ASSERT_TRUE(recorder_.wait_until([&] { return recorder_.messages.size() == 2; }));
    std::lock_guard lock(recorder_.mutex);
    std::map<std::string, json> reports;
    for (auto& [report, source] : recorder_.json_messages()) reports[report["name"]] = report;
    EXPECT_EQ(reports["dedicated"]["status"], 200) << reports["dedicated"];
    EXPECT_TRUE(reports["shared"].contains("error")) << reports["shared"];
    // Only the dedicated worker's call is recorded; the shared worker's call never reaches the
    // handler, and the page reports an error for it instead.
    ASSERT_EQ(recorder_.requests.size(), 1u);
    EXPECT_EQ(recorder_.requests[0].url, "http://ipc.localhost/dedicated");
    EXPECT_EQ(header(recorder_.requests[0], "Origin"), "https://hub.test");
}

TEST_F(WebViewHostTest, ScriptsRunInTheTopDocument) {
    auto view = open("frames");
    ASSERT_TRUE(view);
    ASSERT_TRUE(recorder_.wait_until([&] { return recorder_.messages.size() == 2; }));
    // evaluate_script runs in the top document, so the reported location and source are the top
    // page's, not the child frame's.
    ASSERT_TRUE(
        view->evaluate_script("chrome.webview.postMessage('evaluated in ' + location.href)"));
    ASSERT_TRUE(recorder_.wait_until([&] { return recorder_.messages.size() == 3; }));
    std::lock_guard lock(recorder_.mutex);
    EXPECT_EQ(recorder_.messages[2].text, "evaluated in https://hub.test/frames");
    EXPECT_EQ(recorder_.messages[2].source, "https://hub.test/frames");
}

TEST_F(WebViewHostTest, ResizingTheWindowReportsItsNewSize) {
    auto view = open("app");
    ASSERT_TRUE(view);
    ASSERT_TRUE(recorder_.wait_until([&] { return !recorder_.messages.empty(); }));
    const platform::WindowSize wanted{1000, 700};
    ASSERT_TRUE(view->apply(platform::window_command::SetSize{wanted}));
    // Waiting for the latest recorded size, not the first, passes over any earlier Resized
    // reports, such as one for the starting 1320x860.
    EXPECT_TRUE(recorder_.wait_until(
        [&] { return !recorder_.sizes.empty() && recorder_.sizes.back() == wanted; }));
}

// The browser process of this test: the one started with its data folder.
pid_t find_browser(const fs::path& data_folder) {
    auto wanted = "--user-data-dir=" + data_folder.string();
    // Entries under /proc that are not processes have no readable cmdline, so they read as empty
    // and never match; stoi runs only on a match. The test treats -1, returned when nothing
    // matches, as a failure.
    for (auto& entry : fs::directory_iterator("/proc")) {
        std::ifstream file(entry.path() / "cmdline");
        std::string cmdline((std::istreambuf_iterator<char>(file)), {});
        bool is_browser = cmdline.find(wanted) != std::string::npos &&
                          cmdline.find("--remote-debugging-pipe") != std::string::npos &&
                          cmdline.find("--type=") == std::string::npos;
        if (is_browser) return std::stoi(entry.path().filename().string());
    }
    return -1;
}

TEST_F(WebViewHostTest, ABrowserKilledFromOutsideIsADestroyedWindow) {
    auto view = open("app");
    ASSERT_TRUE(view);
    ASSERT_TRUE(recorder_.wait_until([&] { return !recorder_.messages.empty(); }));
    pid_t browser = find_browser(data_folder_);
    ASSERT_GT(browser, 0);
    ASSERT_EQ(::kill(browser, SIGKILL), 0);
    // Killing the browser counts as one Destroyed event. Afterwards both evaluate_script and apply
    // must fail, and resetting the view must not report a second Destroyed.
    ASSERT_TRUE(recorder_.wait_until([&] { return recorder_.destroyed == 1; }));
    EXPECT_FALSE(view->evaluate_script("1"));
    EXPECT_FALSE(view->apply(platform::window_command::Maximize{}));
    view.reset();
    EXPECT_EQ(recorder_.destroyed, 1);
}

}  // namespace
