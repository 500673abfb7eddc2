// The page API that the injected scripts build, in real headless Chromium. The test plays the
// native side: it answers the invoke endpoint and posted calls, and reads what the page reports.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "bridge/events/event_scripts.h"
#include "bridge/page_scripts.h"
#include "bridge/reply_script.h"
#include "platform/web_view_host.h"
#include "stand_in_server.h"

namespace {

using nlohmann::json;
using platform::IpcRequest;
using platform::IpcResponder;
using platform::IpcResponse;
using platform::PostedMessage;
using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::UnorderedElementsAre;

// A guard against hangs, not a speed goal.
constexpr auto kPatience = std::chrono::seconds(60);
constexpr const char* kInvokeKey = "Kx7#q!Vz(]@9m&^/Pa$w";
constexpr const char* kEndpoint = "http://ipc.localhost/";

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string percent_decoded(std::string_view text) {
    std::string decoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            decoded +=
                static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

// One call as the native side received it, over the endpoint or as a posted message.
struct Call {
    bool posted = false;
    std::string command;
    std::map<std::string, std::string> headers;  // endpoint only; names in lower case
    std::string body;                            // endpoint only
    json message;                                // posted only, as the page wrote it
    std::string message_text;
};

IpcResponse reply(int status, std::string content_type, std::string body,
                  std::optional<std::string> morvy_response) {
    IpcResponse response;
    response.status = status;
    response.headers = {{"access-control-allow-origin", "*"},
                        {"access-control-expose-headers", "Morvy-Response"},
                        {"content-type", std::move(content_type)}};
    if (morvy_response) response.headers.push_back({"morvy-response", *morvy_response});
    response.body = std::move(body);
    return response;
}

// The endpoint's answers, by command: enough kinds to exercise the page's reading of each.
IpcResponse endpoint_reply(const Call& call) {
    if (call.command == "raw_reply") {
        return reply(200, "application/octet-stream", std::string("\x01\x02\xff", 3), "ok");
    }
    if (call.command == "refused") {
        return reply(200, "application/json", R"("Command refused not allowed by ACL")", "error");
    }
    if (call.command == "unreadable_request") {
        return reply(500, "text/plain", "missing Origin header", std::nullopt);
    }
    if (call.command == "broken_json") return reply(200, "application/json", "{", "ok");
    return reply(200, "application/json", json{{"answered", call.command}}.dump(), "ok");
}

class NativeSide {
  public:
    platform::WebViewHandlers handlers() {
        return {
            [this](IpcRequest request, IpcResponder responder) {
                if (request.method == "OPTIONS") {
                    IpcResponse preflight;
                    preflight.headers = {{"access-control-allow-origin", "*"},
                                         {"access-control-allow-headers", "*"}};
                    responder.respond(std::move(preflight));
                    return;
                }
                Call call;
                call.command = percent_decoded(
                    std::string_view(request.url).substr(std::string_view(kEndpoint).size()));
                for (auto& h : request.headers) call.headers[lower(h.name)] = h.value;
                // Chromium's host reads a body at once.
                request.read_body(std::numeric_limits<std::size_t>::max(),
                                  [&](common::Result<platform::IpcBody> body) {
                                      if (body) call.body = std::move(body->bytes);
                                  });
                auto response = endpoint_reply(call);
                record([&] { calls_.push_back(std::move(call)); });
                responder.respond(std::move(response));
            },
            [this](PostedMessage message) { on_message(std::move(message)); },
            [](platform::HostWindowEvent) {},
            {},
        };
    }

    void attach(platform::WebView* view) {
        std::lock_guard lock(mutex_);
        view_ = view;
    }

    // The next report of `tag` after those already taken, or null after the patience runs out.
    json take_report(const std::string& tag) {
        std::unique_lock lock(mutex_);
        json found;
        changed_.wait_for(lock, kPatience, [&] {
            auto& taken = taken_[tag];
            for (std::size_t i = 0, seen = 0; i < reports_.size(); ++i) {
                if (reports_[i].value("report", "") != tag) continue;
                if (seen++ == taken) {
                    found = reports_[i];
                    ++taken;
                    return true;
                }
            }
            return false;
        });
        return found;
    }

    // Every call so far, once there are at least `count` of them.
    std::vector<Call> calls(std::size_t count) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, kPatience, [&] { return calls_.size() >= count; });
        return calls_;
    }

    // How many reports of `tag` arrived so far.
    std::size_t report_count(const std::string& tag) {
        std::lock_guard lock(mutex_);
        return std::count_if(reports_.begin(), reports_.end(),
                             [&](const json& report) { return report.value("report", "") == tag; });
    }

    std::size_t call_count() {
        std::lock_guard lock(mutex_);
        return calls_.size();
    }

  private:
    void on_message(PostedMessage message) {
        auto parsed = json::parse(message.text, nullptr, false);
        if (!parsed.is_object()) return;
        if (parsed.contains("report")) {
            record([&] { reports_.push_back(std::move(parsed)); });
            return;
        }
        // A call on the message path: answered by a reply script, as the native side does.
        Call call;
        call.posted = true;
        call.command = parsed.value("cmd", "");
        call.message = parsed;
        call.message_text = message.text;
        std::string script = "window.__MORVY_INTERNALS__.runCallback(" +
                             std::to_string(parsed.value("callback", 0u)) + ", " +
                             json{{"answered", call.command}}.dump() + ")";
        platform::WebView* view = nullptr;
        record([&] {
            calls_.push_back(std::move(call));
            view = view_;
        });
        if (view) {
            EXPECT_TRUE(view->evaluate_script(script));
        }
    }

    template <class Change>
    void record(Change change) {
        {
            std::lock_guard lock(mutex_);
            change();
        }
        changed_.notify_all();
    }

    std::mutex mutex_;  // guards everything below
    std::condition_variable changed_;
    platform::WebView* view_ = nullptr;
    std::vector<json> reports_;
    std::map<std::string, std::size_t> taken_;
    std::vector<Call> calls_;
};

class PageApiTest : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        server_ =
            new test_support::StandInServer(TESSOVI_PAGE_API_PAGES, {"hub.test", "frames.test"});
        // The host is headless without a display, and reads its extra arguments from here.
        ::unsetenv("DISPLAY");
        ::setenv("TESSOVI_WEBVIEW_ARGUMENTS", server_->browser_arguments().c_str(), 1);
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }

    void TearDown() override {
        native_.attach(nullptr);
        view_.reset();
    }

    // Opens window "main" on `page` with the scripts the client injects.
    void open(const std::string& page) {
        ASSERT_TRUE(server_->ready()) << "the stand-in server did not start";
        auto host = platform::make_web_view_host();
        ASSERT_TRUE(host) << host.error().message;
        host_ = std::move(*host);

        context::AppConfiguration configuration;
        context::WindowSettings window;
        window.label = "main";
        configuration.windowList.push_back(window);
        auto run_scripts = bridge::render_run_scripts(kInvokeKey);
        ASSERT_TRUE(run_scripts) << run_scripts.error().message;
        auto scripts = bridge::render_document_scripts(*run_scripts, "main", "main", configuration);
        ASSERT_TRUE(scripts) << scripts.error().message;

        platform::WebViewOptions options;
        options.url = "https://hub.test/" + page;
        options.data_folder =
            server_->folder() / testing::UnitTest::GetInstance()->current_test_info()->name();
        options.document_scripts = std::move(*scripts);
        auto view = host_->open(std::move(options), native_.handlers());
        ASSERT_TRUE(view) << view.error().message;
        view_ = std::move(*view);
        native_.attach(view_.get());
    }

    void run(const std::string& script) { ASSERT_TRUE(view_->evaluate_script(script)); }

    // Runs `expression` in the page and returns the value it reports.
    json evaluate(const std::string& expression) {
        run("report('evaluated', (() => " + expression + ")())");
        return native_.take_report("evaluated")["value"];
    }

    // Calls `invoke` with `arguments` (script text) and returns how its promise settled.
    json call(const std::string& arguments) {
        run("settle('call', window.__MORVY_INTERNALS__.invoke(" + arguments + "))");
        return native_.take_report("call");
    }

    // Makes the frame of the page call `command`.
    void ask_frame(const std::string& command) {
        run("document.querySelector('iframe').contentWindow.postMessage('" + command + "', '*')");
    }

    void reload() {
        run("location.reload()");
        ASSERT_FALSE(native_.take_report("loaded").is_null());
    }

    static test_support::StandInServer* server_;
    NativeSide native_;
    std::unique_ptr<platform::WebViewHost> host_;
    std::unique_ptr<platform::WebView> view_;
};

test_support::StandInServer* PageApiTest::server_ = nullptr;

json settled(bool ok, json value) {
    return {{"report", "call"}, {"ok", ok}, {"value", std::move(value)}};
}

TEST_F(PageApiTest, EveryDocumentHasTheWholeApiBeforeItsOwnScripts) {
    open("api");
    EXPECT_EQ(native_.take_report("early")["value"], (json{{"isMorvy", true},
                                                           {"invoke", "function"},
                                                           {"isMorvyAfterAssignment", true},
                                                           {"invokeAfterAssignment", "function"}}));

    // A frame of another origin has an API of its own, and calls from its own origin.
    auto frame = native_.take_report("frame")["value"];
    EXPECT_EQ(
        frame,
        (json{{"isMorvy", true},
              {"metadata",
               {{"currentWindow", {{"label", "main"}}}, {"currentWebview", {{"label", "main"}}}}},
              {"callbacks", 0}}));
    ask_frame("frame_call");
    EXPECT_EQ(
        native_.take_report("frame call"),
        (json{{"report", "frame call"}, {"ok", true}, {"value", {{"answered", "frame_call"}}}}));
    auto calls = native_.calls(1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].headers["origin"], "https://frames.test");

    EXPECT_EQ(
        evaluate("window.__MORVY_INTERNALS__.metadata"),
        (json{{"currentWindow", {{"label", "main"}}}, {"currentWebview", {{"label", "main"}}}}));
    EXPECT_EQ(evaluate("window.__MORVY_INTERNALS__.convertFileSrc('a b', 'ipc')"),
              "http://ipc.localhost/a%20b");
    EXPECT_EQ(evaluate("window.__MORVY_INTERNALS__.convertFileSrc('x')"),
              "http://asset.localhost/x");
    EXPECT_EQ(evaluate("window.__MORVY_INTERNALS__.plugins.path"),
              (json{{"sep", "\\"}, {"delimiter", ";"}}));
    EXPECT_EQ(evaluate("Object.isFrozen(window.__MORVY_INTERNALS__.__MORVY_PATTERN__)"), true);
    EXPECT_EQ(evaluate("window.__MORVY_INTERNALS__.__MORVY_PATTERN__"),
              (json{{"pattern", "brownfield"}}));

    // Read-only, hidden and fixed, except the ordinary `plugins`.
    auto descriptors = evaluate(R"((() => {
        const describe = (object, name) => {
          const d = Object.getOwnPropertyDescriptor(object, name);
          return d ? [d.writable, d.enumerable, d.configurable] : null;
        };
        const internals = window.__MORVY_INTERNALS__;
        const result = {};
        for (const name of ['ipc', 'isMorvy', '__MORVY_INTERNALS__',
                            '__MORVY_EVENT_PLUGIN_INTERNALS__',
                            '__internal_unstable_listeners_function_id__']) {
          result[name] = describe(window, name);
        }
        for (const name of ['postMessage', 'metadata', '__MORVY_PATTERN__', 'ipc', 'invoke',
                            'transformCallback', 'unregisterCallback', 'runCallback', 'callbacks',
                            'convertFileSrc', 'parseJson']) {
          result['internals.' + name] = describe(internals, name);
        }
        result['internals.plugins'] = describe(internals, 'plugins');
        result['plugins.path'] = describe(internals.plugins, 'path');
        result.frozen = [Object.isFrozen(window.ipc), Object.isFrozen(internals.ipc)];
        return result;
      })())");
    const json fixed = {false, false, false};
    for (auto& [name, descriptor] : descriptors.items()) {
        if (name == "internals.plugins") {
            EXPECT_EQ(descriptor, (json{true, true, true})) << name;
        } else if (name == "frozen") {
            EXPECT_EQ(descriptor, (json{true, true}));
        } else {
            EXPECT_EQ(descriptor, fixed) << name;
        }
    }

    // The invoke key leaves the page only inside requests.
    EXPECT_EQ(evaluate(std::string("findText('") + kInvokeKey + "')"), json::array());
    EXPECT_THAT(evaluate("findText('post(message)')"),
                Contains("window.ipc.postMessage.toString()"))
        << "the search reads function texts";
}

TEST_F(PageApiTest, CallsTravelOverTheEndpointAndSettleWithTheReply) {
    open("calls");
    ASSERT_FALSE(native_.take_report("loaded").is_null());

    EXPECT_EQ(call("'app_info'"), settled(true, {{"answered", "app_info"}}));
    EXPECT_EQ(call("'explicit_null', null"), settled(true, {{"answered", "explicit_null"}}));
    EXPECT_EQ(call("'map', {m: new Map([['k', 1]])}"), settled(true, {{"answered", "map"}}));
    EXPECT_EQ(call("'own_form', {__MORVY_TO_IPC_KEY__: () => 'x'}"),
              settled(true, {{"answered", "own_form"}}));
    EXPECT_EQ(call("'bytes', new Uint8Array([1, 2, 255])"), settled(true, {{"answered", "bytes"}}));
    EXPECT_EQ(call("'bytes', [1, 2, 255]"), settled(true, {{"answered", "bytes"}}));
    EXPECT_EQ(call("'headers', {}, {headers: {'X-Extra': 'yes', 'Morvy-Callback': '1'}}"),
              settled(true, {{"answered", "headers"}}));
    EXPECT_EQ(call("'raw_reply'"), settled(true, {{"bytes", {1, 2, 255}}}));
    EXPECT_EQ(call("'refused'"), settled(false, "Command refused not allowed by ACL"));
    EXPECT_EQ(call("'unreadable_request'"), settled(false, "missing Origin header"));

    auto calls = native_.calls(10);
    ASSERT_EQ(calls.size(), 10u);
    for (auto& c : calls) {
        EXPECT_FALSE(c.posted) << c.command;
        EXPECT_EQ(c.headers["morvy-invoke-key"], kInvokeKey) << c.command;
        EXPECT_EQ(c.headers["origin"], "https://hub.test") << c.command;
        EXPECT_NE(c.headers["morvy-callback"], c.headers["morvy-error"]) << c.command;
    }
    EXPECT_EQ(calls[0].command, "app_info");
    EXPECT_EQ(calls[0].body, "{}");
    EXPECT_EQ(calls[0].headers["content-type"], "application/json");
    EXPECT_EQ(calls[1].body, "null");
    EXPECT_EQ(calls[2].body, R"({"m":{"k":1}})");
    EXPECT_EQ(calls[3].body, R"("x")");
    EXPECT_EQ(calls[4].body, std::string("\x01\x02\xff", 3));
    EXPECT_EQ(calls[4].headers["content-type"], "application/octet-stream");
    EXPECT_EQ(calls[5].body, std::string("\x01\x02\xff", 3)) << "an array travels as its bytes";
    EXPECT_EQ(calls[5].headers["content-type"], "application/octet-stream");
    EXPECT_EQ(calls[6].headers["x-extra"], "yes");
    EXPECT_NE(calls[6].headers["morvy-callback"], "1") << "the page's own headers come last";

    // A reply whose id is unknown only warns; one whose callback ran already is unknown too.
    run("window.__MORVY_INTERNALS__.runCallback(7, 'late')");
    auto warning = native_.take_report("warning")["args"];
    ASSERT_EQ(warning.size(), 1u);
    EXPECT_THAT(warning[0].get<std::string>(),
                HasSubstr("[MORVY] Couldn't find callback id 7. This can happen when the page is "
                          "reloaded while the native side is still running an asynchronous "
                          "operation."));
    run("window.__MORVY_INTERNALS__.runCallback(" + calls[0].headers["morvy-callback"] + ", 1)");
    EXPECT_THAT(native_.take_report("warning")["args"][0].get<std::string>(),
                HasSubstr("Couldn't find callback id " + calls[0].headers["morvy-callback"]));
    EXPECT_EQ(evaluate("window.__MORVY_INTERNALS__.callbacks.size"), 0);
}

TEST_F(PageApiTest, ACallThatCannotBeSentRejectsAndLeavesNoCallbackBehind) {
    open("calls");
    ASSERT_FALSE(native_.take_report("loaded").is_null());
    const struct {
        const char* arguments;
        const char* rejection;
    } unsendable[] = {
        {"'bytes', [256, -1, 1.5, 'x']",
         "TypeError: a payload array is sent as bytes, but its element 0 is not an integer from 0 "
         "to 255"},
        {"'bytes', [0, 255, 1.5]",
         "TypeError: a payload array is sent as bytes, but its element 2 is not an integer from 0 "
         "to 255"},
        {"'bytes', [1, , 2]",
         "TypeError: a payload array is sent as bytes, but its element 1 is not an integer from 0 "
         "to 255"},
        {"'headers', {}, {headers: {'a b': 'v'}}", "TypeError"},
        {"'big', {n: 1n}", "TypeError"},
    };
    for (const auto& call : unsendable) {
        run(std::string("window.__MORVY_INTERNALS__.invoke(") + call.arguments +
            ").then((value) => report('sent', value), (reason) => report('refused', "
            "[String(reason), window.__MORVY_INTERNALS__.callbacks.size]))");
        auto refused = native_.take_report("refused")["value"];
        EXPECT_THAT(refused[0].get<std::string>(), testing::StartsWith(call.rejection))
            << call.arguments;
        EXPECT_EQ(refused[1], 0) << call.arguments;
    }
    EXPECT_EQ(native_.call_count(), 0u) << "an unsendable call reached the native side";
    EXPECT_EQ(call("'bytes', [0, 255]"), settled(true, {{"answered", "bytes"}}));
    EXPECT_EQ(native_.calls(1).at(0).body, std::string("\x00\xff", 2));
}

TEST_F(PageApiTest, EmissionsReachThePageListenersThroughTheDispatchFunction) {
    open("calls");
    ASSERT_FALSE(native_.take_report("loaded").is_null());
    // Two listeners as the native listen script registers them, one with an entry and a callback,
    // one whose callback is gone; the emission names a third id that has no entry.
    run(R"((() => {
        const internals = window.__MORVY_INTERNALS__;
        const handler = internals.transformCallback((event) => report('event', event));
        const registry = Object.create(null);
        const listeners = Object.create(null);
        Object.defineProperty(window, '__internal_unstable_listeners_object_id__', { value: registry });
        Object.defineProperty(registry, 'native-process-audio', { value: listeners });
        Object.defineProperty(listeners, '4', {
          value: { target: { kind: 'Any' }, handlerId: handler }, configurable: true });
        Object.defineProperty(listeners, '5', {
          value: { target: { kind: 'Any' }, handlerId: handler }, configurable: true });
        window['__internal_unstable_listeners_function_id__'](
          { event: 'native-process-audio', payload: [1, 2] }, [9, 4]);
        window.__MORVY_EVENT_PLUGIN_INTERNALS__.unregisterListener('native-process-audio', 5);
        report('unregistered', [internals.callbacks.has(handler),
                                Object.keys(listeners).length === 0 && '5' in listeners]);
        window['__internal_unstable_listeners_function_id__'](
          { event: 'native-process-audio', payload: null }, [4]);
      })())");
    EXPECT_EQ(native_.take_report("event")["value"],
              (json{{"event", "native-process-audio"}, {"payload", {1, 2}}, {"id", 4}}));
    EXPECT_EQ(native_.take_report("unregistered")["value"], (json{false, true}));
    EXPECT_THAT(native_.take_report("warning")["args"][0].get<std::string>(),
                HasSubstr("[MORVY] Couldn't find callback id "));
}

TEST_F(PageApiTest, RepliesAndEmissionsHandThePageExactlyTheirJsonValue) {
    open("calls");
    ASSERT_FALSE(native_.take_report("loaded").is_null());
    // The page's callback describes what it got: its JSON text (while shallow enough to write),
    // whether its prototype is the ordinary one, and how deep its first members nest.
    const json handler = evaluate(R"(window.__MORVY_INTERNALS__.transformCallback((data) => {
        const value = data && data.event === 'values' ? data.payload : data;
        let depth = 0;
        for (let v = value; v !== null && typeof v === 'object'; v = Object.values(v)[0]) depth++;
        const ordinary = value === null || typeof value !== 'object' ||
            Object.getPrototypeOf(value) === (Array.isArray(value) ? Array.prototype : Object.prototype);
        report('received', {text: depth < 100 ? JSON.stringify(value) : null, ordinary, depth});
      }))");
    ASSERT_TRUE(handler.is_number_unsigned());
    const auto id = handler.get<std::uint32_t>();
    run(bridge::listen_script("values", 0, R"({"kind":"Any"})", id));
    run("JSON.parse = () => ({replaced: true})");
    // A script the page cannot run reports why at once, instead of never calling back.
    const auto run_reporting = [&](const std::string& script) {
        run("try { eval(" + json(script).dump() +
            ") } catch (failure) { report('received', {failure: String(failure)}) }");
    };

    const std::string deep = std::string(5000, '[') + std::string(5000, ']');
    const struct {
        std::string text;
        json received;
    } cases[] = {
        {R"({"__proto__":{"polluted":1}})",
         {{"text", R"({"__proto__":{"polluted":1}})"}, {"ordinary", true}, {"depth", 2}}},
        {R"({"__proto__":1,"__proto__":2})",
         {{"text", R"({"__proto__":2})"}, {"ordinary", true}, {"depth", 1}}},
        {R"([{"a":"it's \\ \"quoted\"","__proto__":null}])",
         {{"text", R"([{"a":"it's \\ \"quoted\"","__proto__":null}])"},
          {"ordinary", true},
          {"depth", 2}}},
        {deep, {{"text", nullptr}, {"ordinary", true}, {"depth", 5000}}},
    };
    bridge::ChannelDataStore store;
    for (const auto& value : cases) {
        const auto label = value.text.substr(0, 40);
        run_reporting(bridge::reply_script(store, {"values", id, id, true, {}},
                                           framework::reply::Json{value.text}));
        auto received = native_.take_report("received")["value"];
        EXPECT_EQ(received, value.received) << "reply " << label;
        run_reporting(bridge::emit_script("values", value.text, std::vector<bridge::EventId>{0}));
        received = native_.take_report("received")["value"];
        EXPECT_EQ(received, value.received) << "event " << label;
    }
}

TEST_F(PageApiTest, ABlockedEndpointSendsThatCallAndEveryLaterOneAsAMessage) {
    open("blocked");
    ASSERT_FALSE(native_.take_report("loaded").is_null());
    ASSERT_FALSE(native_.take_report("frame").is_null());
    for (int document = 0; document < 2; ++document) {
        auto first = native_.call_count();
        run("settle('call', window.__MORVY_INTERNALS__.invoke('bytes', new Uint8Array([1, 2, 3]),"
            " {headers: {'X-Extra': 'yes'}}))");
        auto warning = native_.take_report("warning")["args"];
        ASSERT_EQ(warning.size(), 2u);
        EXPECT_EQ(
            warning[0],
            "IPC custom protocol failed, Morvy will now use the postMessage interface instead");
        EXPECT_THAT(warning[1].get<std::string>(), HasSubstr("Failed to fetch"));
        EXPECT_EQ(native_.take_report("call"), settled(true, {{"answered", "bytes"}}));
        EXPECT_EQ(call("'app_info'"), settled(true, {{"answered", "app_info"}}));
        EXPECT_EQ(native_.report_count("warning"), document + 1u)
            << "a later call of the document tried the endpoint again";

        auto calls = native_.calls(first + 2);
        ASSERT_EQ(calls.size(), first + 2);
        auto& bytes = calls[first];
        ASSERT_TRUE(bytes.posted);
        std::vector<std::string> order;
        for (auto* name :
             {"cmd", "callback", "error", "options", "payload", "__MORVY_INVOKE_KEY__"})
            order.push_back("\"" + std::string(name) + "\":");
        std::size_t at = 0;
        for (auto& member : order) {
            auto found = bytes.message_text.find(member, at);
            EXPECT_NE(found, std::string::npos) << member << " in " << bytes.message_text;
            at = found == std::string::npos ? at : found;
        }
        EXPECT_EQ(bytes.message["cmd"], "bytes");
        EXPECT_EQ(bytes.message["payload"], (json{1, 2, 3}));
        EXPECT_EQ(bytes.message["options"],
                  (json{{"headers", {{"X-Extra", "yes"}}}, {"customProtocolIpcBlocked", true}}));
        EXPECT_EQ(bytes.message["__MORVY_INVOKE_KEY__"], kInvokeKey);
        EXPECT_TRUE(bytes.message["callback"].is_number_unsigned());
        EXPECT_NE(bytes.message["callback"], bytes.message["error"]);
        EXPECT_TRUE(calls[first + 1].posted) << "later calls skip the endpoint";
        EXPECT_EQ(calls[first + 1].message["payload"], json::object());

        // The frame, a document of its own, keeps the endpoint.
        ask_frame("frame_call");
        EXPECT_EQ(
            native_.take_report("frame call"),
            (json{
                {"report", "frame call"}, {"ok", true}, {"value", {{"answered", "frame_call"}}}}));
        calls = native_.calls(first + 3);
        ASSERT_EQ(calls.size(), first + 3);
        EXPECT_FALSE(calls[first + 2].posted);
        EXPECT_EQ(calls[first + 2].headers["origin"], "https://frames.test");

        // A new document tries the endpoint again, and warns again when it fails.
        if (document == 0) {
            reload();
            ASSERT_FALSE(native_.take_report("frame").is_null());
        }
    }
}

TEST_F(PageApiTest, AResendThatCannotBeSentRejectsAndLeavesNoCallbackBehind) {
    open("blocked");
    ASSERT_FALSE(native_.take_report("loaded").is_null());
    // A header the endpoint request takes as text, but the message's JSON writer cannot write.
    run("window.__MORVY_INTERNALS__.invoke('big', {}, {headers: {'X-Big': 1n}}).then("
        "(value) => report('sent', value), (reason) => report('refused', "
        "[String(reason), window.__MORVY_INTERNALS__.callbacks.size]))");
    auto refused = native_.take_report("refused")["value"];
    EXPECT_THAT(refused[0].get<std::string>(), testing::StartsWith("TypeError"));
    EXPECT_EQ(refused[1], 0);
    EXPECT_EQ(native_.call_count(), 0u);
}

TEST_F(PageApiTest, AnUnreadableEndpointReplyFallsBackWithTheSameCallbacks) {
    open("calls");
    ASSERT_FALSE(native_.take_report("loaded").is_null());
    EXPECT_EQ(call("'broken_json', {a: 1}"), settled(true, {{"answered", "broken_json"}}));
    auto warning = native_.take_report("warning")["args"];
    ASSERT_EQ(warning.size(), 2u);
    EXPECT_THAT(warning[1].get<std::string>(), HasSubstr("SyntaxError"));
    auto calls = native_.calls(2);
    ASSERT_EQ(calls.size(), 2u);
    ASSERT_FALSE(calls[0].posted);
    ASSERT_TRUE(calls[1].posted);
    EXPECT_EQ(calls[1].message["callback"].dump(), calls[0].headers["morvy-callback"]);
    EXPECT_EQ(calls[1].message["error"].dump(), calls[0].headers["morvy-error"]);
    EXPECT_EQ(calls[1].message["payload"], (json{{"a", 1}}));
}

TEST_F(PageApiTest, PressesOnDragRegionsSendWindowCommands) {
    open("drag");
    ASSERT_FALSE(native_.take_report("loaded").is_null());
    struct Press {
        const char* element;
        int detail;
        const char* command;  // the window command it sends, or none
    };
    const Press presses[] = {
        {"title", 1, "plugin:window|start_dragging"},
        {"title", 2, "plugin:window|internal_toggle_maximize"},
        {"deep", 1, "plugin:window|start_dragging"},
        {"title", 3, nullptr},
        {"button", 1, nullptr},
        {"marked", 1, "plugin:window|start_dragging"},
        {"shallow", 2, "plugin:window|internal_toggle_maximize"},
        {"inside", 1, nullptr},
    };
    for (auto& press : presses) {
        auto first = native_.call_count();
        run(std::string("press('") + press.element + "', " + std::to_string(press.detail) +
            "); window.__MORVY_INTERNALS__.invoke('after_press')");
        auto calls = native_.calls(first + (press.command ? 2 : 1));
        std::vector<std::string> commands;
        for (std::size_t i = first; i < calls.size(); ++i) commands.push_back(calls[i].command);
        if (press.command) {
            EXPECT_THAT(commands, UnorderedElementsAre(press.command, "after_press"))
                << press.element;
        } else {
            EXPECT_THAT(commands, ElementsAre("after_press")) << press.element;
        }
    }
    // Handled presses are taken from the page; others are left to it.
    EXPECT_EQ(evaluate("[press('title', 1), press('button', 1)]"), (json{false, true}));
}

}  // namespace
