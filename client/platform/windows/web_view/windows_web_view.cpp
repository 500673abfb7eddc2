#include "windows_web_view.h"

#include <wrl/client.h>

#include <cwchar>
#include <map>
#include <optional>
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

// A document of this web view: its frame ("top" or the frame's number) and its origin, read from
// the runtime's address of it. The origin travels in the id, so that a script for the document
// checks, when it runs, that the document shown is still of that origin.
constexpr std::string_view kTopFrame = "top";

Document document_at(std::string_view frame, std::string_view address) {
    const auto url = common::Url::parse(address);
    std::string origin = url ? url->origin() : std::string(kOpaqueOrigin);
    return {std::string(frame) + ' ' + origin, std::move(origin)};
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
            [this, frame = document_id.substr(0, separator), script = std::move(*guarded)] {
                run_in_frame(frame, script);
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
        COMMON_TRY(check(add_ipc_filter(), "the ipc protocol"));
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
    HRESULT add_ipc_filter() {
        ComPtr<ICoreWebView2_22> by_source;
        if (SUCCEEDED(web_view_->QueryInterface(IID_ICoreWebView2_22, &by_source))) {
            return by_source->AddWebResourceRequestedFilterWithRequestSourceKinds(
                kIpcFilter, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL,
                COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_ALL);
        }
        return web_view_->AddWebResourceRequestedFilter(kIpcFilter,
                                                        COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
    }

    // On the window's thread. A frame that has gone gets nothing.
    void run_in_frame(std::string_view frame, const std::string& script) {
        auto done = handler<ScriptDone>([](HRESULT, LPCWSTR) -> HRESULT { return S_OK; });
        if (frame == kTopFrame) {
            if (web_view_) web_view_->ExecuteScript(wide(script).c_str(), done.Get());
            return;
        }
        const auto found = frames_.find(std::string(frame));
        if (found == frames_.end()) return;
        BOOL destroyed = TRUE;
        if (FAILED(found->second->IsDestroyed(&destroyed)) || destroyed) {
            frames_.erase(found);
            return;
        }
        found->second->ExecuteScript(wide(script).c_str(), done.Get());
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
            auto top = document_at(kTopFrame, take_co_task_text(source));
            if (top.origin == origin && origin != kOpaqueOrigin) return top;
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
                frames_[name] = frame2;
                EventRegistrationToken frame_token{};
                frame2->add_WebMessageReceived(
                    handler<FrameMessageReceived>(
                        [this, name](ICoreWebView2Frame*,
                                     ICoreWebView2WebMessageReceivedEventArgs* message) {
                            return on_message(name, message);
                        })
                        .Get(),
                    &frame_token);
                return S_OK;
            }).Get(),
            &token);
    }

    // Adds every document script, in order; navigates once the runtime has confirmed them all.
    common::Result<void> add_scripts() {
        if (options_.document_scripts.empty()) return navigate();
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
        message.document = document_at(frame, message.source);
        if (handlers_.on_message) handlers_.on_message(std::move(message));
        return S_OK;
    }

    // The reply may come later and from any thread: the deferral keeps the request open, and
    // the reply is carried to the window's thread.
    HRESULT on_resource_requested(ICoreWebView2WebResourceRequestedEventArgs* args) {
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
    // The frames by the name their documents' ids carry; on the window's thread only.
    std::map<std::string, ComPtr<ICoreWebView2Frame2>, std::less<>> frames_;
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
