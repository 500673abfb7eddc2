#include "windows_web_view.h"

#include <wrl/client.h>

#include <atomic>
#include <cwchar>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "com_object.h"
#include "common/ascii_case.h"
#include "common/url.h"
#include "file_drop_target.h"
#include "host_window.h"
#include "ipc_exchange.h"
#include "platform/os_error.h"
#include "wide_text.h"

namespace platform::webview2 {

namespace {

using Microsoft::WRL::ComPtr;

constexpr wchar_t kIpcFilter[] = L"http://ipc.localhost/*";

// The host's own first document script. The runtime reports addresses only, never origins, so a
// document of an opaque origin (a sandboxed frame, a data: document) at the front end's address
// would pass for the front end: its message function refuses, before any script of the page can
// take it. (The page bridge's scripts fix the function they take, so the page cannot restore it.)
constexpr const char* kOpaqueDocumentGuard = R"js((() => {
  if (self.origin !== 'null' || !window.chrome || !window.chrome.webview) return;
  const refuse = () => {
    throw new TypeError('a document of an opaque origin cannot post to the host');
  };
  for (const name of ['postMessage', 'postMessageWithAdditionalObjects']) {
    Object.defineProperty(window.chrome.webview, name,
                          { value: refuse, writable: true, configurable: true });
  }
})();)js";

using EnvironmentDone =
    FunctionHandler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                    IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT,
                    ICoreWebView2Environment*>;
using ControllerDone =
    FunctionHandler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                    IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT,
                    ICoreWebView2Controller*>;
using ScriptAdded =
    FunctionHandler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
                    IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, HRESULT,
                    LPCWSTR>;
using ScriptDone =
    FunctionHandler<ICoreWebView2ExecuteScriptCompletedHandler,
                    IID_ICoreWebView2ExecuteScriptCompletedHandler, HRESULT, LPCWSTR>;
using MessageReceived = FunctionHandler<ICoreWebView2WebMessageReceivedEventHandler,
                                        IID_ICoreWebView2WebMessageReceivedEventHandler,
                                        ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs*>;
using ResourceRequested =
    FunctionHandler<ICoreWebView2WebResourceRequestedEventHandler,
                    IID_ICoreWebView2WebResourceRequestedEventHandler, ICoreWebView2*,
                    ICoreWebView2WebResourceRequestedEventArgs*>;
using FrameCreated = FunctionHandler<ICoreWebView2FrameCreatedEventHandler,
                                     IID_ICoreWebView2FrameCreatedEventHandler, ICoreWebView2*,
                                     ICoreWebView2FrameCreatedEventArgs*>;
using FrameMessageReceived =
    FunctionHandler<ICoreWebView2FrameWebMessageReceivedEventHandler,
                    IID_ICoreWebView2FrameWebMessageReceivedEventHandler, ICoreWebView2Frame*,
                    ICoreWebView2WebMessageReceivedEventArgs*>;
using NavigationStarting =
    FunctionHandler<ICoreWebView2NavigationStartingEventHandler,
                    IID_ICoreWebView2NavigationStartingEventHandler, ICoreWebView2*,
                    ICoreWebView2NavigationStartingEventArgs*>;
using FrameNavigationStarting =
    FunctionHandler<ICoreWebView2FrameNavigationStartingEventHandler,
                    IID_ICoreWebView2FrameNavigationStartingEventHandler, ICoreWebView2Frame*,
                    ICoreWebView2NavigationStartingEventArgs*>;
using FrameDestroyed =
    FunctionHandler<ICoreWebView2FrameDestroyedEventHandler,
                    IID_ICoreWebView2FrameDestroyedEventHandler, ICoreWebView2Frame*, IUnknown*>;
using ProcessFailed = FunctionHandler<ICoreWebView2ProcessFailedEventHandler,
                                      IID_ICoreWebView2ProcessFailedEventHandler, ICoreWebView2*,
                                      ICoreWebView2ProcessFailedEventArgs*>;

// Wraps a new handler in the reference the caller passes on.
template <class Handler, class Function>
ComPtr<Handler> handler(Function function) {
    return adopt(new Handler(std::move(function)));
}

common::Result<void> check(HRESULT result, const char* what) {
    if (SUCCEEDED(result)) return {};
    return common::fail(std::string(what) + ": " +
                        os_error_from_code(static_cast<int>(result)).describe());
}

constexpr std::string_view kTopFrame = "top";
constexpr char kDocumentSeparator = ':';

// The document a frame ("top" or the frame's number) shows now. Every navigation starts a new
// one, whose key is the frame and a number new to the process: "top:7".
struct ShownDocument {
    explicit ShownDocument(std::string_view frame) {
        static std::atomic<unsigned long long> started{0};
        key = std::string(frame) + kDocumentSeparator + std::to_string(++started);
    }
    std::string key;
    std::set<std::string, std::less<>> ids;  // those handed out, one per origin seen
};

// A frame of the page, with the tokens of our handlers on it.
struct WatchedFrame {
    ComPtr<ICoreWebView2Frame2> frame;
    ShownDocument document;
    EventRegistrationToken message{};
    EventRegistrationToken navigation{};
    EventRegistrationToken destroyed{};
};

std::string_view frame_of(std::string_view key) {
    return key.substr(0, key.find(kDocumentSeparator));
}

// A document's id: its key and its origin, read from the runtime's address of it. The origin
// travels in the id, so that a script for the document checks, when it runs, that the document
// shown is still of that origin.
Document document_at(ShownDocument& shown, std::string_view address) {
    const auto url = common::Url::parse(address);
    std::string origin = url ? url->origin() : std::string(kOpaqueOrigin);
    Document document{shown.key + ' ' + origin, std::move(origin)};
    shown.ids.insert(document.id);
    return document;
}

// `script` guarded by the document's own origin, which no page can forge (location is
// unforgeable); none for an opaque origin, in which nothing of ours runs.
std::optional<std::string> guarded_script(std::string_view origin, std::string_view script) {
    if (origin == kOpaqueOrigin || origin.find_first_of("'\\\n") != std::string_view::npos) {
        return std::nullopt;
    }
    return "if (location.origin === '" + std::string(origin) + "') {\n" + std::string(script) +
           "\n}";
}

// A dedicated worker's requests come as its document's, and carry no invoke key.
bool from_shared_or_service_worker(ICoreWebView2WebResourceRequestedEventArgs* args) {
    ComPtr<ICoreWebView2WebResourceRequestedEventArgs2> with_source;
    auto kind = COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT;
    if (FAILED(
            args->QueryInterface(IID_ICoreWebView2WebResourceRequestedEventArgs2, &with_source)) ||
        FAILED(with_source->get_RequestedSourceKind(&kind)))
        return false;
    return (kind & (COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_SHARED_WORKER |
                    COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_SERVICE_WORKER)) != 0;
}

class WindowsWebView final : public WebView {
  public:
    explicit WindowsWebView(WebViewHandlers handlers) : handlers_(std::move(handlers)) {}

    ~WindowsWebView() override {
        file_drops_.reset();
        if (controller_) controller_->Close();
        controller_.Reset();
        web_view_.Reset();
        environment_.Reset();
        window_.reset();
        if (com_initialised_) OleUninitialize();
    }

    common::Result<void> start(const Runtime& runtime, WebViewOptions options) {
        // The runtime's objects live in the window thread's single-threaded apartment, which
        // drag and drop needs initialised for OLE.
        HRESULT apartment = OleInitialize(nullptr);
        COMMON_TRY(check(apartment, "the window thread's COM apartment"));
        com_initialised_ = true;
        options_ = std::move(options);
        auto window = HostWindow::create(
            {options_.title, options_.size, options_.min_size},
            {[this](HostWindowEvent event) { on_window_event(std::move(event)); },
             [this](RECT client) {
                 if (controller_) controller_->put_Bounds(client);
             }});
        if (!window) return common::fail(window.error().message);
        window_ = std::move(*window);

        auto environment_done = handler<EnvironmentDone>(
            [this](HRESULT error, ICoreWebView2Environment* created) -> HRESULT {
                if (auto ready = check(error, "the web view environment"); !ready) {
                    finish(ready);
                } else {
                    environment_ = created;
                    finish_if_failed(create_controller());
                }
                return S_OK;
            });
        COMMON_TRY(runtime.create_environment(options_.data_folder, environment_done.Get()));

        // The runtime answers through the thread's message loop.
        MSG message;
        while (!outcome_ && GetMessageW(&message, nullptr, 0, 0) > 0) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        if (!outcome_) return common::fail("the web view was not created: the thread quit");
        return *outcome_;
    }

    common::Result<void> evaluate_script(std::string script) override {
        return window_->run_on_window_thread([this, script = std::move(script)] {
            if (!web_view_) return;
            auto done = handler<ScriptDone>([](HRESULT, LPCWSTR) -> HRESULT { return S_OK; });
            web_view_->ExecuteScript(wide(script).c_str(), done.Get());
        });
    }

    common::Result<void> evaluate_script_in(const std::string& document_id,
                                            std::string script) override {
        const auto separator = document_id.find(' ');
        if (separator == std::string::npos) return common::fail("no such document");
        auto guarded = guarded_script(std::string_view(document_id).substr(separator + 1), script);
        if (!guarded) return {};
        return window_->run_on_window_thread(
            [this, key = document_id.substr(0, separator), script = std::move(*guarded)] {
                run_in_document(key, script);
            });
    }

    common::Result<void> apply(WindowCommand command) override {
        return window_->run_on_window_thread([this, command = std::move(command)] {
            (void)window_->apply(command);
            if (std::holds_alternative<window_command::Focus>(command) && controller_)
                controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
        });
    }

  private:
    void finish(common::Result<void> outcome) {
        if (!outcome_) outcome_ = std::move(outcome);
    }
    void finish_if_failed(common::Result<void> outcome) {
        if (!outcome) finish(std::move(outcome));
    }

    common::Result<void> create_controller() {
        auto controller_done = handler<ControllerDone>(
            [this](HRESULT error, ICoreWebView2Controller* created) -> HRESULT {
                if (auto ready = check(error, "the web view"); !ready) {
                    finish(ready);
                } else {
                    controller_ = created;
                    finish_if_failed(set_up());
                }
                return S_OK;
            });
        return check(
            environment_->CreateCoreWebView2Controller(window_->handle(), controller_done.Get()),
            "the web view");
    }

    common::Result<void> set_up() {
        COMMON_TRY(check(controller_->get_CoreWebView2(&web_view_), "the web view"));
        RECT client{};
        GetClientRect(window_->handle(), &client);
        controller_->put_Bounds(client);
        take_file_drops();

        ComPtr<ICoreWebView2Settings> settings;
        COMMON_TRY(check(web_view_->get_Settings(&settings), "the web view's settings"));
        settings->put_IsZoomControlEnabled(FALSE);
        if (options_.user_agent) {
            ComPtr<ICoreWebView2Settings2> settings2;
            COMMON_TRY(check(settings->QueryInterface(IID_ICoreWebView2Settings2, &settings2),
                             "the web view's user agent"));
            COMMON_TRY(check(settings2->put_UserAgent(wide(*options_.user_agent).c_str()),
                             "the web view's user agent"));
        }

        EventRegistrationToken token{};
        COMMON_TRY(check(add_request_filter(kIpcFilter), "the ipc protocol"));
        for (const auto& origin : options_.not_found_origins) {
            COMMON_TRY(check(add_request_filter(wide(origin + "/*")), "the asset origin"));
        }
        COMMON_TRY(check(
            web_view_->add_WebResourceRequested(
                handler<ResourceRequested>([this](
                                               ICoreWebView2*,
                                               ICoreWebView2WebResourceRequestedEventArgs* args) {
                    return on_resource_requested(args);
                }).Get(),
                &token),
            "the ipc protocol"));
        COMMON_TRY(check(
            web_view_->add_WebMessageReceived(
                handler<MessageReceived>([this](ICoreWebView2*,
                                                ICoreWebView2WebMessageReceivedEventArgs* args) {
                    return on_message(kTopFrame, args);
                }).Get(),
                &token),
            "the web message channel"));
        COMMON_TRY(
            check(web_view_->add_NavigationStarting(
                      handler<NavigationStarting>([this](ICoreWebView2*,
                                                         ICoreWebView2NavigationStartingEventArgs*)
                                                      -> HRESULT {
                          end_document(top_, ShownDocument(kTopFrame));
                          return S_OK;
                      }).Get(),
                      &token),
                  "the web view's navigations"));
        listen_to_frames();
        COMMON_TRY(
            check(web_view_->add_ProcessFailed(
                      handler<ProcessFailed>([this](ICoreWebView2*,
                                                    ICoreWebView2ProcessFailedEventArgs* args) {
                          COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
                          if (SUCCEEDED(args->get_ProcessFailedKind(&kind)) &&
                              kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED) {
                              (void)window_->apply(window_command::Close{});
                          }
                          return S_OK;
                      }).Get(),
                      &token),
                  "the web view's process events"));
        return add_scripts();
    }

    // Dragged files are ours to report; the browser takes no drop from outside, so that a
    // dropped file never replaces the page.
    void take_file_drops() {
        ComPtr<ICoreWebView2Controller4> drops;
        if (SUCCEEDED(controller_->QueryInterface(IID_ICoreWebView2Controller4, &drops)))
            drops->put_AllowExternalDrop(FALSE);
        file_drops_ = std::make_unique<FileDrops>(window_->handle(), [this](HostWindowEvent event) {
            on_window_event(std::move(event));
        });
    }

    // The old filter sees only the top document and its same-origin frames; a runtime that has
    // the filter by source sees every frame and worker too.
    HRESULT add_request_filter(const std::wstring& uri) {
        ComPtr<ICoreWebView2_22> by_source;
        if (SUCCEEDED(web_view_->QueryInterface(IID_ICoreWebView2_22, &by_source))) {
            return by_source->AddWebResourceRequestedFilterWithRequestSourceKinds(
                uri.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL,
                COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_ALL);
        }
        return web_view_->AddWebResourceRequestedFilter(uri.c_str(),
                                                        COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
    }

    bool is_for_not_found_origin(ICoreWebView2WebResourceRequestedEventArgs* args) const {
        ComPtr<ICoreWebView2WebResourceRequest> request;
        LPWSTR uri = nullptr;
        if (FAILED(args->get_Request(&request)) || FAILED(request->get_Uri(&uri))) return false;
        return in_not_found_origin(options_, take_co_task_text(uri));
    }

    // On the window's thread. A document that has gone gets nothing.
    void run_in_document(std::string_view key, const std::string& script) {
        auto done = handler<ScriptDone>([](HRESULT, LPCWSTR) -> HRESULT { return S_OK; });
        const auto frame = frame_of(key);
        if (frame == kTopFrame) {
            if (web_view_ && top_.key == key)
                web_view_->ExecuteScript(wide(script).c_str(), done.Get());
            return;
        }
        const auto found = frames_.find(frame);
        if (found == frames_.end() || found->second.document.key != key) return;
        BOOL destroyed = TRUE;
        if (FAILED(found->second.frame->IsDestroyed(&destroyed)) || destroyed) {
            release_frame(found);
            return;
        }
        found->second.frame->ExecuteScript(wide(script).c_str(), done.Get());
    }

    // Reports the end of the document `shown` stands for; the frame shows `next` from now on.
    void end_document(ShownDocument& shown, ShownDocument next) {
        auto ended = std::exchange(shown, std::move(next));
        if (!handlers_.on_document_ended) return;
        for (const auto& id : ended.ids) handlers_.on_document_ended(id);
    }

    // A frame that has gone: its document ends, and the frame and our handlers go.
    void release_frame(std::map<std::string, WatchedFrame, std::less<>>::iterator found) {
        auto& [name, frame] = *found;
        end_document(frame.document, ShownDocument(name));
        frame.frame->remove_WebMessageReceived(frame.message);
        frame.frame->remove_NavigationStarting(frame.navigation);
        frame.frame->remove_Destroyed(frame.destroyed);
        frames_.erase(found);
    }

    // The document that made an ipc request. The runtime does not say which frame sent it, so
    // only the top document, known by its origin, is named; any other has no id.
    Document requesting_document(const IpcRequest& request) {
        std::string origin(kOpaqueOrigin);
        for (const auto& header : request.headers) {
            if (common::equals_ignoring_ascii_case(header.name, "Origin")) origin = header.value;
        }
        LPWSTR source = nullptr;
        if (web_view_ && SUCCEEDED(web_view_->get_Source(&source))) {
            const auto address = take_co_task_text(source);
            const auto url = common::Url::parse(address);
            if (url && url->origin() == origin && origin != kOpaqueOrigin)
                return document_at(top_, address);
        }
        return {{}, std::move(origin)};
    }

    // Every frame's document posts through its frame's own event. A runtime without frame
    // events carries the top document's messages only.
    void listen_to_frames() {
        ComPtr<ICoreWebView2_4> frames;
        if (FAILED(web_view_->QueryInterface(IID_ICoreWebView2_4, &frames))) return;
        EventRegistrationToken token{};
        frames->add_FrameCreated(
            handler<FrameCreated>([this](ICoreWebView2*, ICoreWebView2FrameCreatedEventArgs* args) {
                ComPtr<ICoreWebView2Frame> frame;
                ComPtr<ICoreWebView2Frame2> frame2;
                if (FAILED(args->get_Frame(&frame)) ||
                    FAILED(frame->QueryInterface(IID_ICoreWebView2Frame2, &frame2)))
                    return S_OK;
                const std::string name = std::to_string(++frames_created_);
                WatchedFrame& entry =
                    frames_.try_emplace(name, WatchedFrame{frame2, ShownDocument(name)})
                        .first->second;
                frame2->add_WebMessageReceived(
                    handler<FrameMessageReceived>(
                        [this, name](ICoreWebView2Frame*,
                                     ICoreWebView2WebMessageReceivedEventArgs* message) {
                            return on_message(name, message);
                        })
                        .Get(),
                    &entry.message);
                frame2->add_NavigationStarting(
                    handler<FrameNavigationStarting>([this, name](
                                                         ICoreWebView2Frame*,
                                                         ICoreWebView2NavigationStartingEventArgs*)
                                                         -> HRESULT {
                        if (auto found = frames_.find(name); found != frames_.end())
                            end_document(found->second.document, ShownDocument(name));
                        return S_OK;
                    }).Get(),
                    &entry.navigation);
                frame2->add_Destroyed(handler<FrameDestroyed>([this, name](ICoreWebView2Frame*,
                                                                           IUnknown*) -> HRESULT {
                                          if (auto found = frames_.find(name);
                                              found != frames_.end())
                                              release_frame(found);
                                          return S_OK;
                                      }).Get(),
                                      &entry.destroyed);
                return S_OK;
            }).Get(),
            &token);
    }

    // Adds every document script, in order; navigates once the runtime has confirmed them all.
    common::Result<void> add_scripts() {
        options_.document_scripts.insert(options_.document_scripts.begin(), kOpaqueDocumentGuard);
        for (const auto& script : options_.document_scripts) {
            auto added = handler<ScriptAdded>([this](HRESULT error, LPCWSTR) -> HRESULT {
                if (auto confirmed = check(error, "a document script"); !confirmed) {
                    finish(confirmed);
                } else if (++scripts_confirmed_ == options_.document_scripts.size()) {
                    finish(navigate());
                }
                return S_OK;
            });
            COMMON_TRY(check(
                web_view_->AddScriptToExecuteOnDocumentCreated(wide(script).c_str(), added.Get()),
                "a document script"));
        }
        return {};
    }

    common::Result<void> navigate() {
        COMMON_TRY(check(web_view_->Navigate(wide(options_.url).c_str()), "the navigation"));
        finish({});
        return {};
    }

    HRESULT on_message(std::string_view frame, ICoreWebView2WebMessageReceivedEventArgs* args) {
        ShownDocument* shown = &top_;
        if (frame != kTopFrame) {
            const auto found = frames_.find(frame);
            if (found == frames_.end()) return S_OK;
            shown = &found->second.document;
        }
        LPWSTR text = nullptr;
        // Only texts are carried; a message that is not a string is dropped.
        if (FAILED(args->TryGetWebMessageAsString(&text))) return S_OK;
        PostedMessage message;
        // The runtime hands the text over whole; one longer than a page may send is not copied.
        // (Each UTF-16 unit is at least one byte of UTF-8.)
        if (std::wcslen(text) > kLongestPageInput) {
            CoTaskMemFree(text);
            message.too_large = true;
        } else {
            message.text = take_co_task_text(text);
            message.too_large = message.text.size() > kLongestPageInput;
            if (message.too_large) message.text = {};
        }
        LPWSTR source = nullptr;
        if (SUCCEEDED(args->get_Source(&source))) message.source = take_co_task_text(source);
        message.document = document_at(*shown, message.source);
        if (handlers_.on_message) handlers_.on_message(std::move(message));
        return S_OK;
    }

    // The reply may come later and from any thread: the deferral keeps the request open, and
    // the reply is carried to the window's thread.
    HRESULT on_resource_requested(ICoreWebView2WebResourceRequestedEventArgs* args) {
        if (is_for_not_found_origin(args)) {
            put_response(environment_.Get(), args,
                         {404, {{"Content-Type", "text/plain; charset=utf-8"}}, "not found"});
            return S_OK;
        }
        if (from_shared_or_service_worker(args)) {
            // Workers get no page API: refused here, so that none reaches the network.
            put_response(environment_.Get(), args, {403, {}, {}});
            return S_OK;
        }
        auto exchange = open_ipc_exchange(window_->tasks(), environment_.Get(), args);
        if (!exchange) return S_OK;
        exchange->request.document = requesting_document(exchange->request);
        if (handlers_.on_ipc_request)
            handlers_.on_ipc_request(std::move(exchange->request), std::move(exchange->responder));
        return S_OK;
    }

    void on_window_event(HostWindowEvent event) {
        if (std::holds_alternative<host_event::Destroyed>(event)) {
            file_drops_.reset();
            if (controller_) controller_->Close();
            web_view_.Reset();
            controller_.Reset();
            if (!outcome_)
                finish(common::fail("the window was closed before its web view was ready"));
        }
        if (handlers_.on_window_event) handlers_.on_window_event(std::move(event));
    }

    WebViewHandlers handlers_;
    WebViewOptions options_;
    std::unique_ptr<HostWindow> window_;
    std::unique_ptr<FileDrops> file_drops_;  // before the window goes
    ComPtr<ICoreWebView2Environment> environment_;
    ComPtr<ICoreWebView2Controller> controller_;
    ComPtr<ICoreWebView2> web_view_;
    bool com_initialised_ = false;
    std::size_t scripts_confirmed_ = 0;
    // The documents shown and the frames by the name their documents' keys carry; on the
    // window's thread only.
    ShownDocument top_{kTopFrame};
    std::map<std::string, WatchedFrame, std::less<>> frames_;
    unsigned frames_created_ = 0;
    std::optional<common::Result<void>> outcome_;  // set once the web view is ready, or not
};

}  // namespace

common::Result<std::unique_ptr<WebView>> open_web_view(const Runtime& runtime,
                                                       WebViewOptions options,
                                                       WebViewHandlers handlers) {
    auto view = std::make_unique<WindowsWebView>(std::move(handlers));
    COMMON_TRY(view->start(runtime, std::move(options)));
    return std::unique_ptr<WebView>(std::move(view));
}

}  // namespace platform::webview2
