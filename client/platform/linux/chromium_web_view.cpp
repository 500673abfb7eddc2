#include "chromium_web_view.h"

#include "common/ascii_case.h"
#include "common/base64.h"

#include <atomic>
#include <future>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "devtools_connection.h"
#include "devtools_transport.h"
#include "post_data.h"

namespace platform::chromium {

namespace {

using devtools::Connection;
using devtools::Event;
using nlohmann::json;

constexpr const char* kBindingName = "__tessoviWebViewPost";
constexpr const char* kWindowBindingName = "__tessoviWindowEvent";
// The world, and the binding only it has, through which every document reports its origin.
constexpr const char* kOriginWorld = "__tessoviOrigin";
constexpr const char* kOriginBindingName = "__tessoviOrigin";
constexpr const char* kIpcUrlPattern = "http://ipc.localhost/*";
constexpr auto kExitGrace = std::chrono::seconds(5);

// The first document script: window.chrome.webview.postMessage on top of the binding, as the
// Windows web view offers it. Only texts are carried; the page bridge posts nothing else. The
// binding is fixed before any script of the page runs, so that none can replace it and read
// what the bridge posts.
constexpr const char* kMessageShim = R"js((() => {
  const name = '__tessoviWebViewPost';
  const post = globalThis[name];
  Object.defineProperty(globalThis, name, { value: post, writable: false, configurable: false });
  const webview = Object.freeze({
    postMessage(message) {
      if (typeof message === 'string') post(message);
    },
  });
  if (!window.chrome) window.chrome = {};
  Object.defineProperty(window.chrome, 'webview', { value: webview });
})();)js";

// The top document reports the window's focus and resizes, which the DevTools protocol does not
// announce; the host then reads the window's true bounds itself.
constexpr const char* kWindowEventScript = R"js((() => {
  if (window !== window.top) return;
  const report = (kind) => globalThis.__tessoviWindowEvent(kind);
  window.addEventListener('focus', () => report('focus'));
  window.addEventListener('blur', () => report('blur'));
  window.addEventListener('resize', () => report('resize'));
})();)js";

// Chromium names an opaque origin "://" in its context events, and the page could tamper with
// what its own world reads. A world of our own, which no page script can reach, reads the
// document's origin ("null" when opaque) before any script of the page runs.
constexpr const char* kOriginScript = "globalThis.__tessoviOrigin(self.origin);";

std::string text_of(const json& object, const char* key) {
    auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// The pipe's two layers, shared with the ipc responders, which may outlive the web view.
struct Channel {
    Channel(UniqueFd pipe, Connection::EventHandler on_event)
        : transport(std::move(pipe)), connection(transport, std::move(on_event)) {}
    devtools::PipeTransport transport;
    Connection connection;
};

// One document's main-world execution context, as Chromium announced it.
struct ContextInfo {
    std::string frame;
    std::string unique_id;  // unique across Chromium's processes
    std::string origin;     // as the origin world reported it; empty until then
};

// What one target session knows of its documents, so that a request or posted message gets the
// document and address of the frame that sent it.
struct SessionState {
    std::map<std::string, std::string> frame_urls;        // frame id to document address
    std::map<std::int64_t, ContextInfo> contexts;         // main-world contexts by id
    std::map<std::string, std::int64_t> frame_documents;  // frame id to its current context
    // Origin-world contexts that have not reported yet, to their frame. Chromium creates a
    // document's origin world after its main world, and runs our script there before any
    // script of the page, so a report is for the frame's current document.
    std::map<std::int64_t, std::string> origin_worlds;
};

// A document's id is its session and its context's unique id: the context dies with the
// document, and a script sent to a context that has died runs nowhere.
constexpr char kDocumentIdSeparator = ' ';

Document document_of(const std::string& session, const ContextInfo& context) {
    // A document that has not reported its origin is taken for an opaque one.
    return {session + kDocumentIdSeparator + context.unique_id,
            context.origin.empty() ? std::string(kOpaqueOrigin) : context.origin};
}

void record_frame_tree(SessionState& state, const json& tree) {
    const json& frame = tree.value("frame", json::object());
    state.frame_urls[text_of(frame, "id")] = text_of(frame, "url") + text_of(frame, "urlFragment");
    for (const json& child : tree.value("childFrames", json::array())) {
        record_frame_tree(state, child);
    }
}

class ChromiumWebView final : public WebView {
  public:
    ChromiumWebView(Process process, WebViewOptions options, WebViewHandlers handlers)
        : process_(std::move(process)),
          options_(std::move(options)),
          handlers_(std::move(handlers)),
          channel_(std::make_shared<Channel>(process_.take_pipe(),
                                             [this](Event event) { on_event(std::move(event)); })),
          main_ready_future_(main_ready_.get_future()) {}

    ~ChromiumWebView() override {
        // Chromium flushes cookies and storage to the data folder on a clean close.
        (void)channel_->connection.call("Browser.close", json::object(), "");
        process_.wait_or_kill(kExitGrace);
        channel_->transport.shutdown();
        if (reader_.joinable()) reader_.join();
    }

    common::Result<void> start() {
        reader_ = std::thread([this] { read_events(); });
        COMMON_TRY(call_and_wait(
            "Target.setAutoAttach",
            {{"autoAttach", true}, {"waitForDebuggerOnStart", true}, {"flatten", true}}, ""));
        // Requests of targets we do not attach to (shared and service workers) come here.
        worker_sessions_.insert("");
        COMMON_TRY(call_and_wait("Fetch.enable", interception(), ""));
        COMMON_TRY(main_ready_future_.get());
        if (auto window =
                call_and_wait("Browser.getWindowForTarget", {{"targetId", main_target_}}, "")) {
            window_id_ = window->value("windowId", kNoWindow);
        }
        COMMON_TRY(call_and_wait("Page.navigate", {{"url", options_.url}}, main_session_));
        return {};
    }

    common::Result<void> evaluate_script(std::string script) override {
        return channel_->connection.call("Runtime.evaluate", {{"expression", std::move(script)}},
                                         main_session_);
    }

    common::Result<void> evaluate_script_in(const std::string& document_id,
                                            std::string script) override {
        const auto separator = document_id.find(kDocumentIdSeparator);
        if (separator == std::string::npos) return common::fail("no such document");
        // Chromium refuses the call once the context is gone; that answer is not awaited.
        return channel_->connection.call("Runtime.evaluate",
                                         {{"expression", std::move(script)},
                                          {"uniqueContextId", document_id.substr(separator + 1)}},
                                         document_id.substr(0, separator));
    }

    common::Result<void> apply(WindowCommand command) override {
        return std::visit([this](const auto& c) { return apply_command(c); }, command);
    }

  private:
    common::Result<void> apply_command(const window_command::Maximize&) {
        return set_bounds({{"windowState", "maximized"}});
    }
    common::Result<void> apply_command(const window_command::Restore&) {
        return set_bounds({{"windowState", "normal"}});
    }
    common::Result<void> apply_command(const window_command::ToggleMaximize&) {
        if (window_id_ == kNoWindow) {
            return common::fail("Browser.getWindowBounds: the page has no window");
        }
        return channel_->connection.call(
            "Browser.getWindowBounds", {{"windowId", window_id_.load()}}, "",
            [this](common::Result<json> result) {
                if (!result) return;
                bool maximized =
                    result->value("bounds", json::object()).value("windowState", "") == "maximized";
                send("Browser.setWindowBounds",
                     {{"windowId", window_id_.load()},
                      {"bounds", {{"windowState", maximized ? "normal" : "maximized"}}}},
                     "");
            });
    }
    common::Result<void> apply_command(const window_command::SetSize& c) {
        return set_bounds({{"width", c.size.width}, {"height", c.size.height}});
    }
    common::Result<void> apply_command(const window_command::SetPosition& c) {
        return set_bounds({{"left", c.position.x}, {"top", c.position.y}});
    }
    common::Result<void> apply_command(const window_command::Focus&) {
        return channel_->connection.call("Page.bringToFront", json::object(), main_session_);
    }
    common::Result<void> apply_command(const window_command::Close&) {
        return channel_->connection.call("Browser.close", json::object(), "");
    }

    common::Result<void> set_bounds(json bounds) {
        if (window_id_ == kNoWindow) {
            return common::fail("Browser.setWindowBounds: the page has no window");
        }
        return channel_->connection.call(
            "Browser.setWindowBounds",
            {{"windowId", window_id_.load()}, {"bounds", std::move(bounds)}}, "");
    }

    // Not for the reader thread, which delivers the reply.
    common::Result<json> call_and_wait(std::string_view method, json params,
                                       std::string_view session) {
        auto promise = std::make_shared<std::promise<common::Result<json>>>();
        auto future = promise->get_future();
        COMMON_TRY(channel_->connection.call(
            method, std::move(params), session,
            [promise](common::Result<json> result) { promise->set_value(std::move(result)); }));
        return future.get();
    }

    // A command whose failure needs no answer here: a closed pipe ends the reader, which
    // reports it.
    void send(std::string_view method, json params, const std::string& session,
              Connection::Reply reply = nullptr) {
        (void)channel_->connection.call(method, std::move(params), session, std::move(reply));
    }

    // The reader thread, owned by this object, started by start() and joined by the destructor.
    void read_events() {
        channel_->transport.read_until_closed(
            [this](std::string message) { channel_->connection.handle_message(message); });
        channel_->connection.handle_closed();
        if (!main_ready_set_) {
            main_ready_set_ = true;
            main_ready_.set_value(common::fail("Chromium ended before its window opened"));
        } else if (handlers_.on_window_event) {
            handlers_.on_window_event(host_event::Destroyed{});
        }
    }

    void on_event(Event event) {
        const json& params = event.params;
        if (event.method == "Target.attachedToTarget") {
            on_attached(params);
        } else if (event.method == "Target.detachedFromTarget") {
            auto session = text_of(params, "sessionId");
            if (auto state = sessions_.find(session); state != sessions_.end()) {
                end_documents(session, state->second, [](const ContextInfo&) { return true; });
                sessions_.erase(state);
            }
            worker_sessions_.erase(session);
            // Closing the page leaves a headless browser running; end it, which ends the pipe.
            if (session == main_session_) send("Browser.close", json::object(), "");
        } else if (event.method == "Fetch.requestPaused") {
            on_request_paused(event);
        } else if (event.method == "Runtime.bindingCalled") {
            on_binding_called(event);
        } else if (auto state = sessions_.find(event.session_id); state != sessions_.end()) {
            track_documents(state->second, event);
        }
    }

    void on_attached(const json& params) {
        auto session = text_of(params, "sessionId");
        const json& target = params.value("targetInfo", json::object());
        auto type = text_of(target, "type");
        if (type == "page" || type == "iframe") {
            bool is_main = type == "page" && !main_ready_set_ && main_session_.empty();
            if (is_main) {
                main_session_ = session;
                main_target_ = text_of(target, "targetId");
            }
            set_up_session(session, is_main);
        } else {
            // Workers get no page API; their requests to the ipc host are refused here, so
            // that they never reach the network. (A dedicated worker's requests arrive on its
            // page's session and go to the handler like the page's own.)
            worker_sessions_.insert(session);
            send("Fetch.enable", interception(), session);
            send("Runtime.runIfWaitingForDebugger", json::object(), session);
        }
    }

    // The ipc host's requests, and those of the origins the host answers "not found" itself.
    json interception() const {
        json patterns =
            json::array({{{"urlPattern", kIpcUrlPattern}, {"requestStage", "Request"}}});
        for (const auto& origin : options_.not_found_origins) {
            patterns.push_back({{"urlPattern", origin + "/*"}, {"requestStage", "Request"}});
        }
        return {{"patterns", std::move(patterns)}};
    }

    // Commands on one session run in order, so the target resumes only once all are in place.
    void set_up_session(const std::string& session, bool is_main) {
        sessions_[session];
        auto first_error = std::make_shared<std::optional<std::string>>();
        auto note = [first_error](common::Result<json> result) {
            if (!result && !*first_error) *first_error = result.error().message;
        };
        send("Page.enable", json::object(), session, note);
        send("Page.getFrameTree", json::object(), session,
             [this, session, is_main](common::Result<json> tree) {
                 auto state = sessions_.find(session);
                 if (!tree || state == sessions_.end()) return;
                 const json frame_tree = tree->value("frameTree", json::object());
                 record_frame_tree(state->second, frame_tree);
                 if (is_main)
                     main_frame_ = text_of(frame_tree.value("frame", json::object()), "id");
             });
        send("Runtime.enable", json::object(), session, note);
        if (options_.user_agent) {
            send("Network.setUserAgentOverride", {{"userAgent", *options_.user_agent}}, session,
                 note);
        }
        send("Runtime.addBinding",
             {{"name", kOriginBindingName}, {"executionContextName", kOriginWorld}}, session, note);
        send("Page.addScriptToEvaluateOnNewDocument",
             {{"source", kOriginScript}, {"worldName", kOriginWorld}}, session, note);
        send("Runtime.addBinding", {{"name", kBindingName}}, session, note);
        send("Page.addScriptToEvaluateOnNewDocument", {{"source", kMessageShim}}, session, note);
        if (is_main) {
            send("Runtime.addBinding", {{"name", kWindowBindingName}}, session, note);
            send("Page.addScriptToEvaluateOnNewDocument", {{"source", kWindowEventScript}}, session,
                 note);
        }
        for (const auto& script : options_.document_scripts) {
            send("Page.addScriptToEvaluateOnNewDocument", {{"source", script}}, session, note);
        }
        send("Fetch.enable", interception(), session, note);
        send("Target.setAutoAttach",
             {{"autoAttach", true}, {"waitForDebuggerOnStart", true}, {"flatten", true}}, session,
             note);
        send("Runtime.runIfWaitingForDebugger", json::object(), session,
             [this, is_main, first_error](common::Result<json> result) {
                 if (!is_main) return;
                 main_ready_set_ = true;
                 if (*first_error) {
                     main_ready_.set_value(common::fail("setting up the page: " + **first_error));
                 } else if (!result) {
                     main_ready_.set_value(common::Failure{result.error()});
                 } else {
                     main_ready_.set_value({});
                 }
             });
    }

    void track_documents(SessionState& state, const Event& event) {
        const json& params = event.params;
        if (event.method == "Page.frameNavigated") {
            const json& frame = params.value("frame", json::object());
            state.frame_urls[text_of(frame, "id")] =
                text_of(frame, "url") + text_of(frame, "urlFragment");
        } else if (event.method == "Page.navigatedWithinDocument") {
            state.frame_urls[text_of(params, "frameId")] = text_of(params, "url");
        } else if (event.method == "Page.frameDetached") {
            const auto frame = text_of(params, "frameId");
            state.frame_urls.erase(frame);
            end_documents(event.session_id, state,
                          [&](const ContextInfo& context) { return context.frame == frame; });
        } else if (event.method == "Runtime.executionContextCreated") {
            const json& context = params.value("context", json::object());
            const json& aux = context.value("auxData", json::object());
            const auto id = context.value("id", std::int64_t{0});
            auto frame = text_of(aux, "frameId");
            if (aux.value("isDefault", false)) {
                state.frame_documents[frame] = id;
                state.contexts[id] =
                    ContextInfo{std::move(frame), text_of(context, "uniqueId"), std::string()};
            } else if (text_of(context, "name") == kOriginWorld) {
                state.origin_worlds[id] = std::move(frame);
            }
        } else if (event.method == "Runtime.executionContextDestroyed") {
            const auto id = params.value("executionContextId", std::int64_t{0});
            state.origin_worlds.erase(id);
            if (auto context = state.contexts.find(id); context != state.contexts.end()) {
                end_document(event.session_id, state, context);
            }
        } else if (event.method == "Runtime.executionContextsCleared") {
            end_documents(event.session_id, state, [](const ContextInfo&) { return true; });
            state.origin_worlds.clear();
        }
    }

    // Forgets the document and reports its end, once: a later event about it finds nothing.
    void end_document(const std::string& session, SessionState& state,
                      std::map<std::int64_t, ContextInfo>::iterator context) {
        auto current = state.frame_documents.find(context->second.frame);
        if (current != state.frame_documents.end() && current->second == context->first) {
            state.frame_documents.erase(current);
        }
        auto id = document_of(session, context->second).id;
        state.contexts.erase(context);
        if (handlers_.on_document_ended) handlers_.on_document_ended(std::move(id));
    }

    template <class Predicate>
    void end_documents(const std::string& session, SessionState& state, Predicate ends) {
        for (auto context = state.contexts.begin(); context != state.contexts.end();) {
            auto next = std::next(context);
            if (ends(context->second)) end_document(session, state, context);
            context = next;
        }
    }

    void on_binding_called(const Event& event) {
        auto name = text_of(event.params, "name");
        if (name == kOriginBindingName) {
            on_origin_reported(event);
        } else if (name == kWindowBindingName) {
            on_window_binding(event);
        } else if (name == kBindingName && handlers_.on_message) {
            if (auto found = sender(event)) {
                PostedMessage message{text_of(event.params, "payload"), std::move(found->url),
                                      std::move(found->document)};
                // The pipe reader leaves a payload out (`false`) when it is far too long.
                message.too_large = event.params.value("payload", json()).is_boolean() ||
                                    message.text.size() > kLongestPageInput;
                if (message.too_large) message.text = {};
                handlers_.on_message(std::move(message));
            }
        }
    }

    // Each origin world reports once, for the document it was made for.
    void on_origin_reported(const Event& event) {
        auto found = sessions_.find(event.session_id);
        if (found == sessions_.end()) return;
        SessionState& state = found->second;
        auto world =
            state.origin_worlds.find(event.params.value("executionContextId", std::int64_t{0}));
        if (world == state.origin_worlds.end()) return;
        auto current = state.frame_documents.find(world->second);
        state.origin_worlds.erase(world);
        if (current == state.frame_documents.end()) return;
        auto& context = state.contexts.at(current->second);
        if (context.origin.empty()) context.origin = text_of(event.params, "payload");
    }

    struct Sender {
        std::string frame;
        std::string url;
        Document document;
    };

    // The frame, document address and document of the script that made a binding call.
    std::optional<Sender> sender(const Event& event) {
        auto state = sessions_.find(event.session_id);
        if (state == sessions_.end()) return std::nullopt;
        // The address comes from the context the call ran in. A call from a context we do not
        // know (an isolated world, a document already gone) has no address we could vouch for.
        auto context =
            state->second.contexts.find(event.params.value("executionContextId", std::int64_t{0}));
        if (context == state->second.contexts.end()) return std::nullopt;
        auto url = state->second.frame_urls.find(context->second.frame);
        if (url == state->second.frame_urls.end()) return std::nullopt;
        return Sender{context->second.frame, url->second,
                      document_of(event.session_id, context->second)};
    }

    // The document now shown in the frame that made a request: the request cannot say more.
    Document requesting_document(const Event& event) const {
        auto state = sessions_.find(event.session_id);
        if (state == sessions_.end()) return {{}, std::string(kOpaqueOrigin)};
        auto current = state->second.frame_documents.find(text_of(event.params, "frameId"));
        if (current == state->second.frame_documents.end()) {
            return {{}, std::string(kOpaqueOrigin)};
        }
        return document_of(event.session_id, state->second.contexts.at(current->second));
    }

    // A request is placed in its frame's current document, but one made by the document it
    // replaced (a keepalive fetch) may still arrive: its Origin then tells them apart, and it
    // is named for no document, which the bridge refuses.
    static bool from_its_document(const IpcRequest& request) {
        if (request.document.id.empty()) return true;
        for (const auto& header : request.headers) {
            if (common::equals_ignoring_ascii_case(header.name, "Origin"))
                return header.value == request.document.origin;
        }
        return true;
    }

    void on_window_binding(const Event& event) {
        auto found = sender(event);
        if (event.session_id != main_session_ || !found || found->frame != main_frame_ ||
            !handlers_.on_window_event) {
            return;
        }
        auto kind = text_of(event.params, "payload");
        if (kind == "focus") handlers_.on_window_event(host_event::Focused{});
        if (kind == "blur") handlers_.on_window_event(host_event::Blurred{});
        if (kind == "focus" || kind == "resize") read_bounds();
    }

    // Reports the window's size and position where they changed since the last reading.
    void read_bounds() {
        if (window_id_ == kNoWindow) return;
        send("Browser.getWindowBounds", {{"windowId", window_id_.load()}}, "",
             [this](common::Result<json> result) {
                 if (!result) return;
                 const json bounds = result->value("bounds", json::object());
                 WindowSize size{bounds.value("width", 0), bounds.value("height", 0)};
                 WindowPosition position{bounds.value("left", 0), bounds.value("top", 0)};
                 if (size != last_size_) handlers_.on_window_event(host_event::Resized{size});
                 if (position != last_position_) {
                     handlers_.on_window_event(host_event::Moved{position});
                 }
                 last_size_ = size;
                 last_position_ = position;
             });
    }

    void on_request_paused(Event& event) {
        json& params = event.params;
        if (worker_sessions_.contains(event.session_id)) {
            send("Fetch.failRequest",
                 {{"requestId", text_of(params, "requestId")}, {"errorReason", "BlockedByClient"}},
                 event.session_id);
            return;
        }
        json request = std::move(params["request"]);
        if (!request.is_object()) request = json::object();
        if (in_not_found_origin(options_, text_of(request, "url"))) {
            send("Fetch.fulfillRequest",
                 {{"requestId", text_of(params, "requestId")},
                  {"responseCode", 404},
                  {"responseHeaders", json::array({{{"name", "Content-Type"},
                                                    {"value", "text/plain; charset=utf-8"}}})},
                  {"body", common::base64_encode("not found")}},
                 event.session_id);
            return;
        }
        IpcRequest ipc{text_of(request, "method"),
                       text_of(request, "url"),
                       {},
                       {},
                       requesting_document(event)};
        const json request_headers = request.value("headers", json::object());
        for (const auto& [name, value] : request_headers.items()) {
            if (value.is_string()) ipc.headers.push_back({name, value.get<std::string>()});
        }
        if (!from_its_document(ipc)) ipc.document = {{}, std::string(kOpaqueOrigin)};
        ipc.read_body = post_data_reader(std::move(request));
        IpcResponder responder([channel = std::weak_ptr(channel_), session = event.session_id,
                                id = text_of(params, "requestId")](IpcResponse response) {
            auto live = channel.lock();
            if (!live) return;
            json headers = json::array();
            for (auto& header : response.headers) {
                headers.push_back({{"name", header.name}, {"value", header.value}});
            }
            (void)live->connection.call("Fetch.fulfillRequest",
                                        {{"requestId", id},
                                         {"responseCode", response.status},
                                         {"responseHeaders", std::move(headers)},
                                         {"body", common::base64_encode(response.body)}},
                                        session);
        });
        if (handlers_.on_ipc_request)
            handlers_.on_ipc_request(std::move(ipc), std::move(responder));
    }

    Process process_;
    WebViewOptions options_;
    WebViewHandlers handlers_;
    std::shared_ptr<Channel> channel_;
    std::thread reader_;

    // Written on the reader thread before main_ready_ is fulfilled; only read after that.
    std::string main_session_;
    std::string main_target_;
    std::promise<common::Result<void>> main_ready_;
    std::future<common::Result<void>> main_ready_future_;
    // Set by start() before any command can be applied.
    static constexpr std::int64_t kNoWindow = -1;
    std::atomic<std::int64_t> window_id_{kNoWindow};

    // Touched by the reader thread only.
    bool main_ready_set_ = false;
    std::string main_frame_;
    WindowSize last_size_;
    WindowPosition last_position_;
    std::map<std::string, SessionState> sessions_;
    std::set<std::string> worker_sessions_;
};

}  // namespace

common::Result<std::unique_ptr<WebView>> open_web_view(LaunchSettings settings,
                                                       WebViewOptions options,
                                                       WebViewHandlers handlers) {
    settings.data_folder = options.data_folder.empty()
                               ? std::filesystem::temp_directory_path() / "tessovi-webview"
                               : options.data_folder;
    settings.size = options.size;
    auto process = Process::launch(settings);
    if (!process) return common::Failure{process.error()};
    auto view = std::make_unique<ChromiumWebView>(std::move(*process), std::move(options),
                                                  std::move(handlers));
    COMMON_TRY(view->start());
    return std::unique_ptr<WebView>(std::move(view));
}

}  // namespace platform::chromium
