#pragma once
// The application: built from a builder and the configuration record, run on the main thread.

#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "context/application_context.h"
#include "framework/event_loop.h"
#include "framework/invoke.h"
#include "framework/page_bridge.h"
#include "framework/state_registry.h"
#include "framework/window_event.h"
#include "platform/web_view_host.h"

namespace framework {

struct AppCore;

// One web view as for_each_webview hands it out, valid during the visit only.
class WebviewScripts {
  public:
    WebviewScripts(AppCore& core, std::string_view label, platform::WebView& view)
        : core_(core), label_(label), view_(view) {}
    std::string_view label() const { return label_; }
    // As AppHandle::evaluate_script and evaluate_script_in.
    common::Result<void> evaluate_script(std::string script);
    common::Result<void> evaluate_script_in(const std::string& document_id, std::string script);

  private:
    AppCore& core_;
    std::string_view label_;
    platform::WebView& view_;
};

// What commands, listeners and other threads hold of the application. Copyable; every member
// is safe from any thread unless it says otherwise.
class AppHandle {
  public:
    explicit AppHandle(std::shared_ptr<AppCore> core) : core_(std::move(core)) {}

    // The managed value of type T, or nothing.
    template <class T>
    T* state() const {
        return registry().get<T>();
    }
    const context::ApplicationContext& context() const;
    const context::AppConfiguration& configuration() const;

    common::Result<void> emit(std::string_view event, const nlohmann::json& payload) const;
    common::Result<void> emit_to(std::string_view label, std::string_view event,
                                 const nlohmann::json& payload) const;

    // Runs `task` on the event loop; false once the loop has ended.
    bool post(EventLoop::Task task) const;
    // Runs `task` on the framework's task pool.
    void spawn(std::function<void()> task) const;

    // Runs `script` in the top-level document of the web view: at once on the event loop,
    // queued to it from any other thread, so that the scripts one thread runs reach a page in
    // its order. Fails when the web view is gone (seen on the loop) or the loop has ended; a
    // queued script whose web view is gone by its turn is dropped.
    common::Result<void> evaluate_script(std::string_view webview_label, std::string script) const;
    // The same, in document `document_id` of the web view only: dropped once it has gone.
    common::Result<void> evaluate_script_in(std::string_view webview_label,
                                            const std::string& document_id,
                                            std::string script) const;
    // Calls `visit` for each web view while holding the web-view table's lock, stopping at the
    // first failure, which it returns. `visit` must not call back into this handle's web-view
    // members; it runs scripts through the WebviewScripts it is given.
    common::Result<void> for_each_webview(
        const std::function<common::Result<void>(WebviewScripts&)>& visit) const;
    // Whether the caller runs on the event loop.
    bool on_event_loop() const;
    common::Result<void> apply(std::string_view window_label,
                               platform::WindowCommand command) const;
    // Event loop only: reports the close request and closes the window unless a page holds it.
    void request_close(std::string_view window_label) const;
    std::vector<std::string> webview_labels() const;

    // Hands the call to the command handler; false when the handler does not handle it.
    bool handle_command(Invoke& invoke) const;

    common::Result<std::filesystem::path> resource_dir() const;

    // Closes every window; the event loop ends when the last is gone.
    void exit() const;

  private:
    const StateRegistry& registry() const;
    std::shared_ptr<AppCore> core_;
};

struct Window {
    std::string label;
    AppHandle app;
};

// Every listener gets the events of every window, on the event loop.
using WindowEventListener = std::function<void(const Window&, const WindowEvent&)>;
// Returns false for a command it does not handle; then the call's reply is still unsent.
using CommandHandler = std::function<bool(const AppHandle&, Invoke&)>;

class App {
  public:
    explicit App(std::shared_ptr<AppCore> core) : core_(std::move(core)) {}
    App(App&&) = default;
    App& operator=(App&&) = default;
    // Closes what is left and joins the framework's threads.
    ~App();

    AppHandle handle() const { return AppHandle(core_); }

    // On the main thread: creates the configured windows, then runs the event loop until the
    // last window is gone. Fails, before the loop runs, when a window cannot be created. Once
    // it has returned, however, posts to the loop fail.
    common::Result<void> run();

  private:
    std::shared_ptr<AppCore> core_;
};

class Builder {
  public:
    // The default builder: no state, no listener, and a command handler that handles nothing.
    Builder();
    Builder(Builder&&) = default;
    ~Builder();

    // False, keeping the first, when a value of this type is managed already.
    template <class T>
    bool manage(T value) {
        return state_->manage(std::move(value));
    }
    template <class T, class... Args>
    bool manage_in_place(Args&&... args) {
        return state_->emplace<T>(std::forward<Args>(args)...);
    }
    Builder& on_window_event(WindowEventListener listener);
    Builder& invoke_handler(CommandHandler handler);
    Builder& page_bridge(std::shared_ptr<PageBridge> bridge);
    Builder& event_delivery(std::shared_ptr<EventDelivery> delivery);

    // Consumes the builder. `host` must outlive the application.
    common::Result<App> build(context::ApplicationContext context, platform::WebViewHost& host) &&;

  private:
    std::unique_ptr<StateRegistry> state_;
    std::vector<WindowEventListener> listeners_;
    CommandHandler handler_;
    std::shared_ptr<PageBridge> bridge_;
    std::shared_ptr<EventDelivery> delivery_;
};

}  // namespace framework
