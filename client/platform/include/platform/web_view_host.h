#pragma once
// The web view host port: one native window holding one web view, and what the framework and
// the page bridge need of it. The host only carries requests, messages and scripts; checking
// and routing them is the caller's work.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "common/result.h"

namespace platform {

struct HttpHeader {
    std::string name;
    std::string value;
    bool operator==(const HttpHeader&) const = default;
};

// One document shown in a web view: the top-level one or a frame's. A navigation replaces it.
// Both members come from the browser, never from the page.
struct Document {
    // The host's own id, unique for the web view's life; empty when the host cannot tell which
    // document sent something (no script can be run there then).
    std::string id;
    // The serialised origin ("https://example.com:8443"); "null" when it is opaque (a sandboxed
    // frame, a data: document) or unknown. Anything but a tuple origin counts as opaque.
    std::string origin;
    bool operator==(const Document&) const = default;
};

inline constexpr std::string_view kOpaqueOrigin = "null";

// The longest request body and posted message that a host takes from a page. A longer one is
// handed over marked too large, without its bytes, and the host never holds it whole: what it
// holds of a page's input stays within a few times this, whatever the page sends.
inline constexpr std::size_t kLongestPageInput = std::size_t{16} << 20;

// A request body as read: its bytes, or none of them when it is longer than the limit asked for.
struct IpcBody {
    std::string bytes;
    bool too_large = false;
};

// Reads a request's body, once: at most `limit` bytes (no more than kLongestPageInput), handing
// the outcome to `done` at once or later on the host's own thread. Meanwhile the host goes on
// serving other requests. `done` never runs when the web view goes first.
using IpcBodyReader =
    std::function<void(std::size_t limit, std::function<void(common::Result<IpcBody>)> done)>;

// A request of the "ipc" custom protocol, served by the host itself at http://ipc.localhost/.
// The CORS preflight (method OPTIONS) arrives here too.
struct IpcRequest {
    std::string method;
    std::string url;
    std::vector<HttpHeader> headers;  // as the engine sent them, "Origin" included
    std::string body;                 // raw bytes, when `read_body` is not set
    Document document;                // the document whose script made the request
    // Set by a host that hands over a request before its body, so that a request refused on its
    // head costs no read; `body` is empty then.
    IpcBodyReader read_body = nullptr;
};

struct IpcResponse {
    int status = 200;
    std::vector<HttpHeader> headers;
    std::string body;  // raw bytes
};

// Answers one ipc request, once, from any thread. Dropping it unanswered leaves the page's
// request open, and the host releases what it holds for the request.
class IpcResponder {
  public:
    using Send = std::function<void(IpcResponse)>;
    explicit IpcResponder(Send send) : send_(std::move(send)) {}
    IpcResponder(IpcResponder&&) = default;
    IpcResponder& operator=(IpcResponder&&) = default;
    IpcResponder(const IpcResponder&) = delete;
    IpcResponder& operator=(const IpcResponder&) = delete;

    // Later calls do nothing.
    void respond(IpcResponse response) {
        if (auto send = std::exchange(send_, nullptr)) send(std::move(response));
    }

  private:
    Send send_;
};

// A text posted by a document with window.chrome.webview.postMessage. `source` is the address
// of the posting document as the host knows it, never a value the page supplied.
struct PostedMessage {
    std::string text;  // empty when the text is too large
    std::string source;
    Document document;
    bool too_large = false;  // longer than kLongestPageInput bytes of UTF-8
};

struct WindowSize {
    int width = 0;
    int height = 0;
    bool operator==(const WindowSize&) const = default;
};

struct WindowPosition {
    int x = 0;
    int y = 0;
    bool operator==(const WindowPosition&) const = default;
};

// Drag positions keep their fractions.
struct DragPosition {
    double x = 0;
    double y = 0;
    bool operator==(const DragPosition&) const = default;
};

enum class Theme { Light, Dark };

// What the native window reports. Sizes and positions are physical pixels.
namespace host_event {
struct Resized {
    WindowSize size;
};
struct Moved {
    WindowPosition position;
};
struct Focused {};
struct Blurred {};
// The user asked to close the window. The host does not close it: the framework answers with
// window_command::Close unless a page holds the close.
struct CloseRequested {};
// The window moved to a monitor of another scale; `size` is its new size.
struct ScaleFactorChanged {
    double scale_factor = 1;
    WindowSize size;
};
// The system's light or dark setting changed.
struct ThemeChanged {
    Theme theme = Theme::Light;
};
// Files dragged over the window, positions relative to its client area.
struct DragEnter {
    std::vector<std::filesystem::path> paths;
    DragPosition position;
};
struct DragOver {
    DragPosition position;
};
struct DragDrop {
    std::vector<std::filesystem::path> paths;
    DragPosition position;
};
struct DragLeave {};
// The window and its web view are gone, whatever the cause (closed, or the engine crashed or
// exited). Reported once; nothing follows it.
struct Destroyed {};
}  // namespace host_event
using HostWindowEvent =
    std::variant<host_event::Resized, host_event::Moved, host_event::Focused, host_event::Blurred,
                 host_event::CloseRequested, host_event::ScaleFactorChanged,
                 host_event::ThemeChanged, host_event::DragEnter, host_event::DragOver,
                 host_event::DragDrop, host_event::DragLeave, host_event::Destroyed>;

namespace window_command {
struct Maximize {};
struct Restore {};
// Maximise, or restore when the window is maximised already.
struct ToggleMaximize {};
struct SetSize {
    WindowSize size;
};
struct SetPosition {
    WindowPosition position;
};
struct Focus {};
struct Close {};
}  // namespace window_command
using WindowCommand =
    std::variant<window_command::Maximize, window_command::Restore, window_command::ToggleMaximize,
                 window_command::SetSize, window_command::SetPosition, window_command::Focus,
                 window_command::Close>;

struct WebViewOptions {
    std::string url;  // opened once the window exists
    // The whole user-agent string of every request and document; none: the engine's own.
    std::optional<std::string> user_agent;
    std::filesystem::path data_folder;  // cookies, storage and caches; empty: the engine's own
    std::string title;
    WindowSize size{800, 600};  // logical pixels
    std::optional<WindowSize> min_size;
    // Run at the creation of every document, in every frame, in this order, before any script
    // of the document itself.
    std::vector<std::string> document_scripts;
    // Origins ("http://name.localhost") at which the host answers every request itself with 404
    // "not found", so that nothing from the network is ever shown or run there.
    std::vector<std::string> not_found_origins;
};

// Whether `url` is at one of the options' not-found origins.
inline bool in_not_found_origin(const WebViewOptions& options, std::string_view url) {
    for (const auto& origin : options.not_found_origins) {
        if (url.starts_with(origin) && url.substr(origin.size()).starts_with('/')) return true;
    }
    return false;
}

// Called on the host's own thread, one call at a time. A handler must not destroy the web view.
struct WebViewHandlers {
    std::function<void(IpcRequest, IpcResponder)> on_ipc_request;
    std::function<void(PostedMessage)> on_message;
    std::function<void(HostWindowEvent)> on_window_event;
    // A document has gone (replaced by a navigation, its frame removed, its process gone): the
    // id it carried is never seen again. Reported at most once per id.
    std::function<void(std::string document_id)> on_document_ended;
};

// One window and its web view. Every member is safe to call from any thread; once the window
// is destroyed they fail.
class WebView {
  public:
    virtual ~WebView() = default;  // closes the window if it is still open

    // Runs `script` in the top-level document; its result is not awaited.
    virtual common::Result<void> evaluate_script(std::string script) = 0;
    // Runs `script` in document `document_id` only, never in one that has replaced it; when that
    // document has gone the script is dropped. Its result is not awaited.
    virtual common::Result<void> evaluate_script_in(const std::string& document_id,
                                                    std::string script) = 0;
    virtual common::Result<void> apply(WindowCommand command) = 0;
};

class WebViewHost {
  public:
    virtual ~WebViewHost() = default;
    virtual common::Result<std::unique_ptr<WebView>> open(WebViewOptions options,
                                                          WebViewHandlers handlers) = 0;
};

// This platform's host.
common::Result<std::unique_ptr<WebViewHost>> make_web_view_host();

}  // namespace platform
