// A stand-in for the web view runtime's client library: the interfaces the host uses, enough
// to let a test play the page. Answers arrive later, through the thread's message loop, as
// the runtime's do.

#include "stand_in_runtime.h"

#include <wrl/client.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "web_view/com_object.h"
#include "web_view/web_view_interfaces.h"

using namespace platform::webview2;
using Microsoft::WRL::ComPtr;

namespace {

std::vector<std::wstring> record;

// The stand-in's objects of each kind that are alive, so that a test sees what the host holds.
std::map<std::string, int> live;
class Counted {
  public:
    explicit Counted(const char* kind) : kind_(kind) { ++live[kind_]; }
    Counted(const Counted&) = delete;
    Counted& operator=(const Counted&) = delete;
    ~Counted() { --live[kind_]; }

  private:
    const char* kind_;
};

struct Reply {
    int status = 0;
    std::wstring headers;
    std::string body;
};
std::vector<Reply> replies;

// Whether the next web view has the filter by request source, as recent runtimes do.
bool offers_request_source_kinds = true;

// Runs `task` from the thread's message loop, once.
std::map<UINT_PTR, std::function<void()>> pending;
void later(std::function<void()> task) {
    UINT_PTR id = SetTimer(nullptr, 0, 0, [](HWND, UINT, UINT_PTR timer, DWORD) {
        KillTimer(nullptr, timer);
        auto found = pending.find(timer);
        if (found == pending.end()) return;
        auto due = std::move(found->second);
        pending.erase(found);
        due();
    });
    pending[id] = std::move(task);
}

// Hands out another reference to `held`.
template <class Held, class Interface>
HRESULT hand_out(const ComPtr<Held>& held, Interface** out) {
    *out = held.Get();
    if (*out) (*out)->AddRef();
    return S_OK;
}

std::string read_all(IStream* stream) {
    std::string bytes;
    char buffer[4096];
    ULONG read = 0;
    while (stream && SUCCEEDED(stream->Read(buffer, sizeof buffer, &read)) && read > 0)
        bytes.append(buffer, read);
    return bytes;
}

#define NOT_USED(signature)                        \
    HRESULT STDMETHODCALLTYPE signature override { \
        return E_NOTIMPL;                          \
    }
#define EVENT_NOT_USED(name, handler)                       \
    NOT_USED(add_##name(handler*, EventRegistrationToken*)) \
    NOT_USED(remove_##name(EventRegistrationToken))

class Settings final : public ComObject<ICoreWebView2Settings2, IID_ICoreWebView2Settings2> {
  public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
        if (id == IID_ICoreWebView2Settings) {
            *out = static_cast<ICoreWebView2Settings*>(this);
            AddRef();
            return S_OK;
        }
        return ComObject::QueryInterface(id, out);
    }
    NOT_USED(get_IsScriptEnabled(BOOL*))
    NOT_USED(put_IsScriptEnabled(BOOL))
    NOT_USED(get_IsWebMessageEnabled(BOOL*))
    NOT_USED(put_IsWebMessageEnabled(BOOL))
    NOT_USED(get_AreDefaultScriptDialogsEnabled(BOOL*))
    NOT_USED(put_AreDefaultScriptDialogsEnabled(BOOL))
    NOT_USED(get_IsStatusBarEnabled(BOOL*))
    NOT_USED(put_IsStatusBarEnabled(BOOL))
    NOT_USED(get_AreDevToolsEnabled(BOOL*))
    NOT_USED(put_AreDevToolsEnabled(BOOL))
    NOT_USED(get_AreDefaultContextMenusEnabled(BOOL*))
    NOT_USED(put_AreDefaultContextMenusEnabled(BOOL))
    NOT_USED(get_AreHostObjectsAllowed(BOOL*))
    NOT_USED(put_AreHostObjectsAllowed(BOOL))
    NOT_USED(get_IsZoomControlEnabled(BOOL*))
    HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL value) override {
        record.push_back(std::wstring(L"zoom-control:") + (value ? L"1" : L"0"));
        return S_OK;
    }
    NOT_USED(get_IsBuiltInErrorPageEnabled(BOOL*))
    NOT_USED(put_IsBuiltInErrorPageEnabled(BOOL))
    NOT_USED(get_UserAgent(LPWSTR*))
    HRESULT STDMETHODCALLTYPE put_UserAgent(LPCWSTR value) override {
        record.push_back(std::wstring(L"user-agent:") + value);
        return S_OK;
    }
};

// A request's content, which records each read.
class Content final : public ComObject<IStream, IID_IStream>, Counted {
  public:
    explicit Content(std::string bytes) : Counted("content"), bytes_(std::move(bytes)) {}
    HRESULT STDMETHODCALLTYPE Read(void* into, ULONG size, ULONG* read) override {
        record.push_back(L"content-read");
        const auto count = static_cast<ULONG>(std::min<std::size_t>(size, bytes_.size() - next_));
        std::copy_n(bytes_.data() + next_, count, static_cast<char*>(into));
        next_ += count;
        if (read) *read = count;
        return count < size ? S_FALSE : S_OK;
    }
    NOT_USED(Write(const void*, ULONG, ULONG*))
    NOT_USED(Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*))
    NOT_USED(SetSize(ULARGE_INTEGER))
    NOT_USED(CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*))
    NOT_USED(Commit(DWORD))
    NOT_USED(Revert())
    NOT_USED(LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD))
    NOT_USED(UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD))
    NOT_USED(Stat(STATSTG*, DWORD))
    NOT_USED(Clone(IStream**))

  private:
    std::string bytes_;
    std::size_t next_ = 0;
};

class HeaderIterator final : public ComObject<ICoreWebView2HttpHeadersCollectionIterator,
                                              IID_ICoreWebView2HttpHeadersCollectionIterator> {
  public:
    explicit HeaderIterator(std::vector<std::pair<std::wstring, std::wstring>> headers)
        : headers_(std::move(headers)) {}
    HRESULT STDMETHODCALLTYPE GetCurrentHeader(LPWSTR* name, LPWSTR* value) override {
        if (next_ >= headers_.size()) return E_INVALIDARG;
        co_task_copy(headers_[next_].first, name);
        return co_task_copy(headers_[next_].second, value);
    }
    HRESULT STDMETHODCALLTYPE get_HasCurrentHeader(BOOL* has) override {
        *has = next_ < headers_.size();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE MoveNext(BOOL* has) override {
        if (next_ < headers_.size()) ++next_;
        *has = next_ < headers_.size();
        return S_OK;
    }

  private:
    std::vector<std::pair<std::wstring, std::wstring>> headers_;
    std::size_t next_ = 0;
};

class RequestHeaders final
    : public ComObject<ICoreWebView2HttpRequestHeaders, IID_ICoreWebView2HttpRequestHeaders> {
  public:
    explicit RequestHeaders(std::vector<std::pair<std::wstring, std::wstring>> headers)
        : headers_(std::move(headers)) {}
    NOT_USED(GetHeader(LPCWSTR, LPWSTR*))
    NOT_USED(GetHeaders(LPCWSTR, ICoreWebView2HttpHeadersCollectionIterator**))
    NOT_USED(Contains(LPCWSTR, BOOL*))
    NOT_USED(SetHeader(LPCWSTR, LPCWSTR))
    NOT_USED(RemoveHeader(LPCWSTR))
    HRESULT STDMETHODCALLTYPE
    GetIterator(ICoreWebView2HttpHeadersCollectionIterator** iterator) override {
        *iterator = new HeaderIterator(headers_);
        return S_OK;
    }

  private:
    std::vector<std::pair<std::wstring, std::wstring>> headers_;
};

class Request final
    : public ComObject<ICoreWebView2WebResourceRequest, IID_ICoreWebView2WebResourceRequest>,
      Counted {
  public:
    Request(std::wstring method, std::wstring uri, std::wstring headers, std::string body)
        : Counted("request"),
          method_(std::move(method)),
          uri_(std::move(uri)),
          body_(std::move(body)) {
        std::size_t start = 0;
        while (start < headers.size()) {
            auto end = headers.find(L"\r\n", start);
            if (end == std::wstring::npos) end = headers.size();
            auto line = headers.substr(start, end - start);
            auto colon = line.find(L": ");
            if (colon != std::wstring::npos)
                headers_.push_back({line.substr(0, colon), line.substr(colon + 2)});
            start = end + 2;
        }
    }
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return co_task_copy(uri_, uri); }
    NOT_USED(put_Uri(LPCWSTR))
    HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) override {
        return co_task_copy(method_, method);
    }
    NOT_USED(put_Method(LPCWSTR))
    HRESULT STDMETHODCALLTYPE get_Content(IStream** content) override {
        *content = new Content(body_);
        return S_OK;
    }
    NOT_USED(put_Content(IStream*))
    HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpRequestHeaders** headers) override {
        *headers = new RequestHeaders(headers_);
        return S_OK;
    }

  private:
    std::wstring method_, uri_;
    std::vector<std::pair<std::wstring, std::wstring>> headers_;
    std::string body_;
};

class Response final
    : public ComObject<ICoreWebView2WebResourceResponse, IID_ICoreWebView2WebResourceResponse> {
  public:
    explicit Response(Reply made) : reply(std::move(made)) {}
    NOT_USED(get_Content(IStream**))
    NOT_USED(put_Content(IStream*))
    NOT_USED(get_Headers(IUnknown**))
    NOT_USED(get_StatusCode(int*))
    NOT_USED(put_StatusCode(int))
    NOT_USED(get_ReasonPhrase(LPWSTR*))
    NOT_USED(put_ReasonPhrase(LPCWSTR))
    Reply reply;
};

struct RequestState {
    ComPtr<Request> request;
    ComPtr<Response> response;
    COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS source =
        COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT;
    bool deferred = false;
};

class Deferral final : public ComObject<ICoreWebView2Deferral, IID_ICoreWebView2Deferral>, Counted {
  public:
    explicit Deferral(std::shared_ptr<RequestState> state)
        : Counted("deferral"), state_(std::move(state)) {}
    HRESULT STDMETHODCALLTYPE Complete() override {
        record.push_back(L"complete");
        replies.push_back(state_->response ? state_->response->reply : Reply{});
        return S_OK;
    }

  private:
    std::shared_ptr<RequestState> state_;
};

class RequestedArgs final : public ComObject<ICoreWebView2WebResourceRequestedEventArgs2,
                                             IID_ICoreWebView2WebResourceRequestedEventArgs2,
                                             IID_ICoreWebView2WebResourceRequestedEventArgs>,
                            Counted {
  public:
    explicit RequestedArgs(std::shared_ptr<RequestState> state)
        : Counted("args"), state_(std::move(state)) {}
    HRESULT STDMETHODCALLTYPE
    get_RequestedSourceKind(COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS* kind) override {
        *kind = state_->source;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) override {
        return hand_out(state_->request, request);
    }
    NOT_USED(get_Response(ICoreWebView2WebResourceResponse**))
    HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) override {
        state_->response = static_cast<Response*>(response);
        record.push_back(L"response:" + std::to_wstring(state_->response->reply.status));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override {
        state_->deferred = true;
        *deferral = new Deferral(state_);
        return S_OK;
    }
    NOT_USED(get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT*))

  private:
    std::shared_ptr<RequestState> state_;
};

class MessageArgs final : public ComObject<ICoreWebView2WebMessageReceivedEventArgs,
                                           IID_ICoreWebView2WebMessageReceivedEventArgs> {
  public:
    MessageArgs(std::wstring text, std::wstring source)
        : text_(std::move(text)), source_(std::move(source)) {}
    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) override {
        return co_task_copy(source_, source);
    }
    NOT_USED(get_WebMessageAsJson(LPWSTR*))
    HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* text) override {
        return co_task_copy(text_, text);
    }

  private:
    std::wstring text_, source_;
};

class FailedArgs final : public ComObject<ICoreWebView2ProcessFailedEventArgs,
                                          IID_ICoreWebView2ProcessFailedEventArgs> {
  public:
    HRESULT STDMETHODCALLTYPE
    get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* kind) override {
        *kind = COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED;
        return S_OK;
    }
};

class Frame final : public ComObject<ICoreWebView2Frame2, IID_ICoreWebView2Frame2>, Counted {
  public:
    explicit Frame(int index) : Counted("frame"), index_(index) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
        if (id == IID_ICoreWebView2Frame) {
            *out = static_cast<ICoreWebView2Frame*>(this);
            AddRef();
            return S_OK;
        }
        return ComObject::QueryInterface(id, out);
    }
    NOT_USED(get_Name(LPWSTR*))
    EVENT_NOT_USED(NameChanged, UnusedHandler)
    NOT_USED(AddHostObjectToScriptWithOrigins(LPCWSTR, VARIANT*, UINT32, LPCWSTR*))
    NOT_USED(RemoveHostObjectFromScript(LPCWSTR))
    HRESULT STDMETHODCALLTYPE add_Destroyed(ICoreWebView2FrameDestroyedEventHandler* handler,
                                            EventRegistrationToken*) override {
        destroyed_handler_ = handler;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE remove_Destroyed(EventRegistrationToken) override {
        destroyed_handler_.Reset();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE IsDestroyed(BOOL* destroyed) override {
        *destroyed = destroyed_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE
    add_NavigationStarting(ICoreWebView2FrameNavigationStartingEventHandler* handler,
                           EventRegistrationToken*) override {
        navigation_ = handler;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE remove_NavigationStarting(EventRegistrationToken) override {
        navigation_.Reset();
        return S_OK;
    }
    EVENT_NOT_USED(ContentLoading, UnusedHandler)
    EVENT_NOT_USED(NavigationCompleted, UnusedHandler)
    EVENT_NOT_USED(DOMContentLoaded, UnusedHandler)
    // A destroyed frame still records, so that a script sent to it is seen.
    HRESULT STDMETHODCALLTYPE
    ExecuteScript(LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* done) override {
        record.push_back(L"frame-execute:" + std::to_wstring(index_) + L":" + script);
        ComPtr<ICoreWebView2ExecuteScriptCompletedHandler> held(done);
        later([held] {
            if (held) held->Invoke(S_OK, L"null");
        });
        return S_OK;
    }
    NOT_USED(PostWebMessageAsJson(LPCWSTR))
    NOT_USED(PostWebMessageAsString(LPCWSTR))
    HRESULT STDMETHODCALLTYPE
    add_WebMessageReceived(ICoreWebView2FrameWebMessageReceivedEventHandler* handler,
                           EventRegistrationToken*) override {
        message_ = handler;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(EventRegistrationToken) override {
        message_.Reset();
        return S_OK;
    }

    ComPtr<ICoreWebView2FrameWebMessageReceivedEventHandler> message_;
    ComPtr<ICoreWebView2FrameNavigationStartingEventHandler> navigation_;
    ComPtr<ICoreWebView2FrameDestroyedEventHandler> destroyed_handler_;
    BOOL destroyed_ = FALSE;

  private:
    int index_;
};

class FrameCreatedArgs final
    : public ComObject<ICoreWebView2FrameCreatedEventArgs, IID_ICoreWebView2FrameCreatedEventArgs> {
  public:
    explicit FrameCreatedArgs(ComPtr<Frame> frame) : frame_(std::move(frame)) {}
    HRESULT STDMETHODCALLTYPE get_Frame(ICoreWebView2Frame** frame) override {
        return hand_out(frame_, frame);
    }

  private:
    ComPtr<Frame> frame_;
};

class WebView;
WebView* current = nullptr;  // the web view a test plays the page of

class WebView final : public ComObject<ICoreWebView2_22, IID_ICoreWebView2_22> {
  public:
    WebView() : offers_request_source_kinds_(offers_request_source_kinds) { current = this; }
    ~WebView() override {
        if (current == this) current = nullptr;
    }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
        if (id == IID_ICoreWebView2 || id == IID_ICoreWebView2_2 || id == IID_ICoreWebView2_3 ||
            id == IID_ICoreWebView2_4) {
            *out = static_cast<ICoreWebView2_4*>(this);
            AddRef();
            return S_OK;
        }
        if (id == IID_ICoreWebView2_22 && !offers_request_source_kinds_) {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        return ComObject::QueryInterface(id, out);
    }
    HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilterWithRequestSourceKinds(
        LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT,
        COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS kinds) override {
        record.push_back(std::wstring(L"filter-by-source:") + uri + L"|" +
                         std::to_wstring(static_cast<UINT32>(kinds)));
        return S_OK;
    }
    NOT_USED(RemoveWebResourceRequestedFilterWithRequestSourceKinds(
        LPCWSTR, COREWEBVIEW2_WEB_RESOURCE_CONTEXT, COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS))
    NOT_USED(add_ClientCertificateRequested())
    NOT_USED(remove_ClientCertificateRequested())
    NOT_USED(OpenTaskManagerWindow())
    NOT_USED(PrintToPdf())
    NOT_USED(add_IsMutedChanged())
    NOT_USED(remove_IsMutedChanged())
    NOT_USED(get_IsMuted())
    NOT_USED(put_IsMuted())
    NOT_USED(add_IsDocumentPlayingAudioChanged())
    NOT_USED(remove_IsDocumentPlayingAudioChanged())
    NOT_USED(get_IsDocumentPlayingAudio())
    NOT_USED(add_IsDefaultDownloadDialogOpenChanged())
    NOT_USED(remove_IsDefaultDownloadDialogOpenChanged())
    NOT_USED(get_IsDefaultDownloadDialogOpen())
    NOT_USED(OpenDefaultDownloadDialog())
    NOT_USED(CloseDefaultDownloadDialog())
    NOT_USED(get_DefaultDownloadDialogCornerAlignment())
    NOT_USED(put_DefaultDownloadDialogCornerAlignment())
    NOT_USED(get_DefaultDownloadDialogMargin())
    NOT_USED(put_DefaultDownloadDialogMargin())
    NOT_USED(add_BasicAuthenticationRequested())
    NOT_USED(remove_BasicAuthenticationRequested())
    NOT_USED(CallDevToolsProtocolMethodForSession())
    NOT_USED(add_ContextMenuRequested())
    NOT_USED(remove_ContextMenuRequested())
    NOT_USED(add_StatusBarTextChanged())
    NOT_USED(remove_StatusBarTextChanged())
    NOT_USED(get_StatusBarText())
    NOT_USED(get_Profile())
    NOT_USED(add_ServerCertificateErrorDetected())
    NOT_USED(remove_ServerCertificateErrorDetected())
    NOT_USED(ClearServerCertificateErrorActions())
    NOT_USED(add_FaviconChanged())
    NOT_USED(remove_FaviconChanged())
    NOT_USED(get_FaviconUri())
    NOT_USED(GetFavicon())
    NOT_USED(Print())
    NOT_USED(ShowPrintUI())
    NOT_USED(PrintToPdfStream())
    NOT_USED(PostSharedBufferToScript())
    NOT_USED(add_LaunchingExternalUriScheme())
    NOT_USED(remove_LaunchingExternalUriScheme())
    NOT_USED(get_MemoryUsageTargetLevel())
    NOT_USED(put_MemoryUsageTargetLevel())
    NOT_USED(get_FrameId())
    NOT_USED(ExecuteScriptWithResult())
    EVENT_NOT_USED(WebResourceResponseReceived, UnusedHandler)
    NOT_USED(NavigateWithWebResourceRequest(IUnknown*))
    EVENT_NOT_USED(DOMContentLoaded, UnusedHandler)
    NOT_USED(get_CookieManager(IUnknown**))
    NOT_USED(get_Environment(ICoreWebView2Environment**))
    NOT_USED(TrySuspend(UnusedHandler*))
    NOT_USED(Resume())
    NOT_USED(get_IsSuspended(BOOL*))
    NOT_USED(SetVirtualHostNameToFolderMapping(LPCWSTR, LPCWSTR, int))
    NOT_USED(ClearVirtualHostNameToFolderMapping(LPCWSTR))
    HRESULT STDMETHODCALLTYPE add_FrameCreated(ICoreWebView2FrameCreatedEventHandler* handler,
                                               EventRegistrationToken*) override {
        frame_created_ = handler;
        return S_OK;
    }
    NOT_USED(remove_FrameCreated(EventRegistrationToken))
    EVENT_NOT_USED(DownloadStarting, UnusedHandler)

    HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) override {
        *settings = new Settings;
        return S_OK;
    }
    NOT_USED(get_Source(LPWSTR*))
    HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
        record.push_back(std::wstring(L"navigate:") + uri);
        return S_OK;
    }
    NOT_USED(NavigateToString(LPCWSTR))
    HRESULT STDMETHODCALLTYPE add_NavigationStarting(
        ICoreWebView2NavigationStartingEventHandler* handler, EventRegistrationToken*) override {
        navigation_ = handler;
        return S_OK;
    }
    NOT_USED(remove_NavigationStarting(EventRegistrationToken))
    EVENT_NOT_USED(ContentLoading, UnusedHandler)
    EVENT_NOT_USED(SourceChanged, UnusedHandler)
    EVENT_NOT_USED(HistoryChanged, UnusedHandler)
    EVENT_NOT_USED(NavigationCompleted, UnusedHandler)
    EVENT_NOT_USED(FrameNavigationStarting, UnusedHandler)
    EVENT_NOT_USED(FrameNavigationCompleted, UnusedHandler)
    EVENT_NOT_USED(ScriptDialogOpening, UnusedHandler)
    EVENT_NOT_USED(PermissionRequested, UnusedHandler)
    HRESULT STDMETHODCALLTYPE add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* handler,
                                                EventRegistrationToken*) override {
        failed_ = handler;
        return S_OK;
    }
    NOT_USED(remove_ProcessFailed(EventRegistrationToken))
    HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
        LPCWSTR script,
        ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* done) override {
        record.push_back(std::wstring(L"script:") + script);
        ComPtr<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler> held(done);
        later([held] {
            record.push_back(L"script-confirmed");
            held->Invoke(S_OK, L"id");
        });
        return S_OK;
    }
    NOT_USED(RemoveScriptToExecuteOnDocumentCreated(LPCWSTR))
    HRESULT STDMETHODCALLTYPE
    ExecuteScript(LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* done) override {
        record.push_back(std::wstring(L"execute:") + script);
        ComPtr<ICoreWebView2ExecuteScriptCompletedHandler> held(done);
        later([held] {
            if (held) held->Invoke(S_OK, L"null");
        });
        return S_OK;
    }
    NOT_USED(CapturePreview(int, IStream*, UnusedHandler*))
    NOT_USED(Reload())
    NOT_USED(PostWebMessageAsJson(LPCWSTR))
    NOT_USED(PostWebMessageAsString(LPCWSTR))
    HRESULT STDMETHODCALLTYPE add_WebMessageReceived(
        ICoreWebView2WebMessageReceivedEventHandler* handler, EventRegistrationToken*) override {
        message_ = handler;
        return S_OK;
    }
    NOT_USED(remove_WebMessageReceived(EventRegistrationToken))
    NOT_USED(CallDevToolsProtocolMethod(LPCWSTR, LPCWSTR, UnusedHandler*))
    NOT_USED(get_BrowserProcessId(UINT32*))
    NOT_USED(get_CanGoBack(BOOL*))
    NOT_USED(get_CanGoForward(BOOL*))
    NOT_USED(GoBack())
    NOT_USED(GoForward())
    NOT_USED(GetDevToolsProtocolEventReceiver(LPCWSTR, IUnknown**))
    NOT_USED(Stop())
    EVENT_NOT_USED(NewWindowRequested, UnusedHandler)
    EVENT_NOT_USED(DocumentTitleChanged, UnusedHandler)
    NOT_USED(get_DocumentTitle(LPWSTR*))
    NOT_USED(AddHostObjectToScript(LPCWSTR, VARIANT*))
    NOT_USED(RemoveHostObjectFromScript(LPCWSTR))
    NOT_USED(OpenDevToolsWindow())
    EVENT_NOT_USED(ContainsFullScreenElementChanged, UnusedHandler)
    NOT_USED(get_ContainsFullScreenElement(BOOL*))
    HRESULT STDMETHODCALLTYPE add_WebResourceRequested(
        ICoreWebView2WebResourceRequestedEventHandler* handler, EventRegistrationToken*) override {
        requested_ = handler;
        return S_OK;
    }
    NOT_USED(remove_WebResourceRequested(EventRegistrationToken))
    HRESULT STDMETHODCALLTYPE
    AddWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT) override {
        record.push_back(std::wstring(L"filter:") + uri);
        return S_OK;
    }
    NOT_USED(RemoveWebResourceRequestedFilter(LPCWSTR, COREWEBVIEW2_WEB_RESOURCE_CONTEXT))
    EVENT_NOT_USED(WindowCloseRequested, UnusedHandler)

    ComPtr<ICoreWebView2WebResourceRequestedEventHandler> requested_;
    ComPtr<ICoreWebView2WebMessageReceivedEventHandler> message_;
    ComPtr<ICoreWebView2ProcessFailedEventHandler> failed_;
    ComPtr<ICoreWebView2FrameCreatedEventHandler> frame_created_;
    ComPtr<ICoreWebView2NavigationStartingEventHandler> navigation_;
    std::vector<ComPtr<Frame>> frames_;  // a destroyed frame's entry is empty
    bool offers_request_source_kinds_;
};

// The browser's own drop target on the window it draws into.
class BrowserDropTarget final : public ComObject<IDropTarget, IID_IDropTarget> {
  public:
    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject*, DWORD, POINTL, DWORD*) override {
        record.push_back(L"browser-drag-enter");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL, DWORD*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE DragLeave() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Drop(IDataObject*, DWORD, POINTL, DWORD*) override {
        record.push_back(L"browser-drop");
        return S_OK;
    }
};

HWND browser_window = nullptr;  // the child window of the web view created last

// As the runtime does: a child window over the whole parent, with a drop target of its own.
void open_browser_window(HWND parent) {
    // Registered again at each load of this library: the class, of DefWindowProcW, outlives
    // an unload.
    WNDCLASSW description{};
    description.lpfnWndProc = DefWindowProcW;
    description.hInstance = GetModuleHandleW(nullptr);
    description.lpszClassName = L"StandInBrowserWidget";
    RegisterClassW(&description);
    RECT client{};
    GetClientRect(parent, &client);
    browser_window = CreateWindowExW(0, description.lpszClassName, L"", WS_CHILD | WS_VISIBLE, 0, 0,
                                     client.right, client.bottom, parent, nullptr,
                                     description.hInstance, nullptr);
    ComPtr<BrowserDropTarget> target;
    target = adopt(new BrowserDropTarget);
    if (FAILED(RegisterDragDrop(browser_window, target.Get())))
        record.push_back(L"browser-drop-target-failed");
}

class Controller final : public ComObject<ICoreWebView2Controller4, IID_ICoreWebView2Controller4,
                                          IID_ICoreWebView2Controller> {
  public:
    Controller() { web_view_ = adopt(new WebView); }
    NOT_USED(get_AllowExternalDrop(BOOL*))
    HRESULT STDMETHODCALLTYPE put_AllowExternalDrop(BOOL allow) override {
        record.push_back(L"allow-external-drop:" + std::to_wstring(allow));
        return S_OK;
    }
    NOT_USED(get_DefaultBackgroundColor())
    NOT_USED(put_DefaultBackgroundColor())
    NOT_USED(get_RasterizationScale())
    NOT_USED(put_RasterizationScale())
    NOT_USED(get_ShouldDetectMonitorScaleChanges())
    NOT_USED(put_ShouldDetectMonitorScaleChanges())
    NOT_USED(add_RasterizationScaleChanged())
    NOT_USED(remove_RasterizationScaleChanged())
    NOT_USED(get_BoundsMode())
    NOT_USED(put_BoundsMode())
    NOT_USED(get_IsVisible(BOOL*))
    NOT_USED(put_IsVisible(BOOL))
    NOT_USED(get_Bounds(RECT*))
    HRESULT STDMETHODCALLTYPE put_Bounds(RECT) override { return S_OK; }
    NOT_USED(get_ZoomFactor(double*))
    NOT_USED(put_ZoomFactor(double))
    EVENT_NOT_USED(ZoomFactorChanged, UnusedHandler)
    NOT_USED(SetBoundsAndZoomFactor(RECT, double))
    HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON) override { return S_OK; }
    EVENT_NOT_USED(MoveFocusRequested, UnusedHandler)
    EVENT_NOT_USED(GotFocus, UnusedHandler)
    EVENT_NOT_USED(LostFocus, UnusedHandler)
    EVENT_NOT_USED(AcceleratorKeyPressed, UnusedHandler)
    NOT_USED(get_ParentWindow(HWND*))
    NOT_USED(put_ParentWindow(HWND))
    NOT_USED(NotifyParentWindowPositionChanged())
    HRESULT STDMETHODCALLTYPE Close() override {
        web_view_.Reset();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** web_view) override {
        if (!web_view_) return E_UNEXPECTED;
        return hand_out(web_view_, web_view);
    }

  private:
    ComPtr<WebView> web_view_;
};

class Environment;
Environment* current_environment = nullptr;  // the environment created last

class Environment final : public ComObject<ICoreWebView2Environment, IID_ICoreWebView2Environment> {
  public:
    Environment() { current_environment = this; }
    ~Environment() override {
        if (current_environment == this) current_environment = nullptr;
    }
    HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
        HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* done) override {
        ComPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler> held(done);
        later([held, parent] {
            open_browser_window(parent);
            ComPtr<Controller> controller;
            controller = adopt(new Controller);
            held->Invoke(S_OK, controller.Get());
        });
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE
    CreateWebResourceResponse(IStream* content, int status, LPCWSTR, LPCWSTR headers,
                              ICoreWebView2WebResourceResponse** response) override {
        *response = new Response({status, headers ? headers : L"", read_all(content)});
        return S_OK;
    }
    NOT_USED(get_BrowserVersionString(LPWSTR*))
    EVENT_NOT_USED(NewBrowserVersionAvailable, UnusedHandler)
};

}  // namespace

extern "C" __declspec(dllexport) HRESULT STDMETHODCALLTYPE
    CreateWebViewEnvironmentWithOptionsInternal(
        bool, int, const wchar_t* data_folder, ICoreWebView2EnvironmentOptions* options,
        ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done) {
    LPWSTR arguments = nullptr;
    std::wstring entry = std::wstring(L"environment:") + (data_folder ? data_folder : L"") + L"|";
    if (options && SUCCEEDED(options->get_AdditionalBrowserArguments(&arguments)) && arguments) {
        entry += arguments;
        CoTaskMemFree(arguments);
    }
    record.push_back(entry);
    ComPtr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> held(done);
    later([held] {
        ComPtr<Environment> environment;
        environment = adopt(new Environment);
        held->Invoke(S_OK, environment.Get());
    });
    return S_OK;
}

int stand_in_record_size() {
    return static_cast<int>(record.size());
}
const wchar_t* stand_in_record_entry(int index) {
    return record.at(index).c_str();
}

void stand_in_request(const wchar_t* method, const wchar_t* uri, const wchar_t* headers,
                      const char* body, int size) {
    stand_in_request_from(COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT, method, uri,
                          headers, body, size);
}

void stand_in_request_from(unsigned source, const wchar_t* method, const wchar_t* uri,
                           const wchar_t* headers, const char* body, int size) {
    if (!current || !current->requested_) return;
    auto state = std::make_shared<RequestState>();
    state->request = adopt(new Request(method, uri, headers, std::string(body, size)));
    state->source = static_cast<COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS>(source);
    ComPtr<RequestedArgs> args = adopt(new RequestedArgs(state));
    // As a caller of COM does, it holds what it calls into for the length of the call.
    ComPtr<WebView> web_view(current);
    auto handler = current->requested_;
    handler->Invoke(web_view.Get(), args.Get());
    // A response given during the call, without a deferral, is the reply.
    if (!state->deferred && state->response) replies.push_back(state->response->reply);
}

void stand_in_offer_request_source_kinds(int offered) {
    offers_request_source_kinds = offered != 0;
}

int stand_in_reply_count() {
    return static_cast<int>(replies.size());
}
int stand_in_reply_status(int index) {
    return replies.at(index).status;
}
const wchar_t* stand_in_reply_headers(int index) {
    return replies.at(index).headers.c_str();
}
int stand_in_reply_body(int index, const char** body) {
    *body = replies.at(index).body.data();
    return static_cast<int>(replies.at(index).body.size());
}

void stand_in_post_message(const wchar_t* text, const wchar_t* source) {
    if (!current || !current->message_) return;
    ComPtr<MessageArgs> args;
    args = adopt(new MessageArgs(text, source));
    ComPtr<WebView> web_view(current);
    auto handler = current->message_;
    handler->Invoke(web_view.Get(), args.Get());
}

void stand_in_exit_browser() {
    if (!current || !current->failed_) return;
    ComPtr<FailedArgs> args;
    args = adopt(new FailedArgs);
    ComPtr<WebView> web_view(current);
    auto handler = current->failed_;
    handler->Invoke(web_view.Get(), args.Get());
}

int stand_in_create_frame() {
    if (!current || !current->frame_created_) return -1;
    ComPtr<WebView> web_view(current);
    ComPtr<Frame> frame;
    frame = adopt(new Frame(static_cast<int>(current->frames_.size())));
    current->frames_.push_back(frame);
    ComPtr<FrameCreatedArgs> args;
    args = adopt(new FrameCreatedArgs(frame));
    auto handler = current->frame_created_;
    handler->Invoke(web_view.Get(), args.Get());
    return static_cast<int>(current->frames_.size()) - 1;
}

// The frame of that index, unless it is destroyed.
static ComPtr<Frame> live_frame(int index) {
    if (!current || index < 0 || index >= static_cast<int>(current->frames_.size())) return {};
    return current->frames_[static_cast<std::size_t>(index)];
}

void stand_in_post_message_from_frame(int index, const wchar_t* text, const wchar_t* source) {
    ComPtr<Frame> frame = live_frame(index);
    if (!frame || !frame->message_) return;
    ComPtr<MessageArgs> args;
    args = adopt(new MessageArgs(text, source));
    auto handler = frame->message_;
    handler->Invoke(frame.Get(), args.Get());
}

// As the runtime does, the frame reports its end and the runtime lets go of it; what else holds
// it keeps an object that reports itself destroyed.
void stand_in_destroy_frame(int index) {
    ComPtr<Frame> frame = live_frame(index);
    if (!frame) return;
    frame->destroyed_ = TRUE;
    current->frames_[static_cast<std::size_t>(index)].Reset();
    if (auto handler = frame->destroyed_handler_) handler->Invoke(frame.Get(), nullptr);
}

// The host reads nothing of the navigation's arguments, so none are made.
void stand_in_navigate() {
    if (!current) return;
    ComPtr<WebView> web_view(current);
    if (auto handler = current->navigation_) handler->Invoke(web_view.Get(), nullptr);
}

void stand_in_navigate_frame(int index) {
    ComPtr<Frame> frame = live_frame(index);
    if (!frame) return;
    if (auto handler = frame->navigation_) handler->Invoke(frame.Get(), nullptr);
}

HWND stand_in_browser_window() {
    return browser_window;
}

int stand_in_live_objects(const char* kind) {
    return live[kind];
}

int stand_in_environment_references() {
    if (!current_environment) return 0;
    const ULONG references = current_environment->AddRef();
    current_environment->Release();
    return static_cast<int>(references) - 1;
}
