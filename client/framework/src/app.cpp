#include "framework/app.h"

#include <cmath>
#include <map>
#include <mutex>
#include <optional>

#include "context/data_folder.h"
#include "context/page_address.h"
#include "framework/asset_origin.h"
#include "framework/path_service.h"
#include "framework/task_pool.h"

namespace framework {

namespace {

constexpr unsigned kTaskWorkers = 2;

int logical_pixels(double value) {
    return static_cast<int>(std::lround(value));
}

PhysicalSize physical(platform::WindowSize size) {
    return {static_cast<std::uint32_t>(size.width), static_cast<std::uint32_t>(size.height)};
}

DragPosition drag_position(platform::DragPosition position) {
    return {position.x, position.y};
}

namespace host_event = platform::host_event;

// The document a script is for; none: the top-level document.
using ScriptDocument = std::optional<std::string>;

common::Result<void> run_script(platform::WebView& view, const ScriptDocument& document,
                                std::string script) {
    return document ? view.evaluate_script_in(*document, std::move(script))
                    : view.evaluate_script(std::move(script));
}

WindowEvent from_host(const host_event::Resized& e) {
    return window_event::Resized{physical(e.size)};
}
WindowEvent from_host(const host_event::Moved& e) {
    return window_event::Moved{{e.position.x, e.position.y}};
}
WindowEvent from_host(const host_event::Focused&) {
    return window_event::Focused{};
}
WindowEvent from_host(const host_event::Blurred&) {
    return window_event::Blurred{};
}
WindowEvent from_host(const host_event::CloseRequested&) {
    return window_event::CloseRequested{};
}
WindowEvent from_host(const host_event::ScaleFactorChanged& e) {
    return window_event::ScaleFactorChanged{e.scale_factor, physical(e.size)};
}
WindowEvent from_host(const host_event::ThemeChanged& e) {
    return window_event::ThemeChanged{e.theme == platform::Theme::Dark ? context::Theme::Dark
                                                                       : context::Theme::Light};
}
WindowEvent from_host(const host_event::DragEnter& e) {
    return window_event::DragEnter{e.paths, drag_position(e.position)};
}
WindowEvent from_host(const host_event::DragOver& e) {
    return window_event::DragOver{drag_position(e.position)};
}
WindowEvent from_host(const host_event::DragDrop& e) {
    return window_event::DragDrop{e.paths, drag_position(e.position)};
}
WindowEvent from_host(const host_event::DragLeave&) {
    return window_event::DragLeave{};
}
WindowEvent from_host(const host_event::Destroyed&) {
    return window_event::Destroyed{};
}

}  // namespace

// The application's shared core. Lock order: windows_mutex before any lock of the page bridge
// or the event delivery; the state registry's lock is a leaf.
struct AppCore : std::enable_shared_from_this<AppCore> {
    AppCore(context::ApplicationContext context_in, platform::WebViewHost& host_in)
        : context(std::move(context_in)), host(host_in) {}

    AppHandle handle() { return AppHandle(shared_from_this()); }

    std::shared_ptr<platform::WebView> find(std::string_view label) {
        std::lock_guard lock(windows_mutex);
        auto found = windows.find(label);
        return found == windows.end() ? nullptr : found->second;
    }

    // On the event loop: the page's delivery first, then the application's listeners.
    void dispatch(const std::string& label, const WindowEvent& event) {
        if (delivery) delivery->window_event(handle(), label, event);
        Window window{label, handle()};
        for (auto& listener : listeners) listener(window, event);
    }

    // On the event loop.
    void on_host_event(const std::string& label, const platform::HostWindowEvent& event) {
        if (std::holds_alternative<host_event::CloseRequested>(event)) {
            handle().request_close(label);
            return;
        }
        if (!std::holds_alternative<host_event::Destroyed>(event)) {
            dispatch(label, std::visit([](const auto& e) { return from_host(e); }, event));
            return;
        }
        std::shared_ptr<platform::WebView> gone;
        bool last = false;
        {
            std::lock_guard lock(windows_mutex);
            if (auto found = windows.find(label); found != windows.end()) {
                gone = std::move(found->second);
                windows.erase(found);
            }
            last = windows.empty();
        }
        gone.reset();  // joins the host's thread, which has finished by now
        dispatch(label, window_event::Destroyed{});
        if (last) loop.quit();
    }

    platform::WebViewHandlers handlers_for(const std::string& label) {
        // The windows, and with them the host's threads that call these, end before the core.
        AppCore* core = this;
        return {
            [core, label](platform::IpcRequest request, platform::IpcResponder responder) {
                auto shared_responder =
                    std::make_shared<platform::IpcResponder>(std::move(responder));
                core->loop.post(
                    [core, label, request = std::move(request), shared_responder]() mutable {
                        if (!core->bridge) {
                            shared_responder->respond({404, {}, "no page bridge"});
                            return;
                        }
                        core->bridge->handle_ipc_request(core->handle(), label, std::move(request),
                                                         std::move(*shared_responder));
                    });
            },
            [core, label](platform::PostedMessage message) {
                core->loop.post([core, label, message = std::move(message)]() mutable {
                    if (core->bridge)
                        core->bridge->handle_message(core->handle(), label, std::move(message));
                });
            },
            [core, label](platform::HostWindowEvent event) {
                core->loop.post([core, label, event] { core->on_host_event(label, event); });
            },
            [core, label](std::string document_id) {
                core->loop.post([core, label, document_id = std::move(document_id)] {
                    if (core->bridge) core->bridge->document_ended(label, document_id);
                });
            },
        };
    }

    common::Result<void> create_window(const context::WindowSettings& settings) {
        const auto& label = settings.label;
        auto address = context::page_address(configuration.frontendUrl, settings.url);
        if (!address) return common::fail("window " + label + ": " + address.error().message);

        platform::WebViewOptions options;
        options.url = address->href();
        options.user_agent = settings.userAgent;
        if (settings.dataDirectory) {
            options.data_folder = *settings.dataDirectory;
        } else {
            auto folder = context::webview_data_folder(context::local_app_data_folder(),
                                                       configuration.identifier);
            if (!folder) return common::fail("window " + label + ": " + folder.error().message);
            if (*folder) options.data_folder = **folder;
        }
        options.title = settings.title;
        options.size = {logical_pixels(settings.width), logical_pixels(settings.height)};
        if (settings.minWidth && settings.minHeight) {
            options.min_size = platform::WindowSize{logical_pixels(*settings.minWidth),
                                                    logical_pixels(*settings.minHeight)};
        }
        if (bridge) options.document_scripts = bridge->document_scripts(label, label);
        options.not_found_origins = asset_origins();

        auto view = host.open(std::move(options), handlers_for(label));
        if (!view) return common::fail("window " + label + ": " + view.error().message);
        {
            std::lock_guard lock(windows_mutex);
            windows[label] = std::shared_ptr<platform::WebView>(std::move(*view));
        }
        loop.post([this, label] {
            dispatch(label, window_event::WindowCreated{label});
            dispatch(label, window_event::WebviewCreated{label});
        });
        return {};
    }

    // From a thread other than the loop's: the script runs in its turn on the loop.
    common::Result<void> queue_script(std::string_view label, ScriptDocument document,
                                      std::string script) {
        auto queued = loop.post([this, label = std::string(label), document = std::move(document),
                                 script = std::move(script)]() mutable {
            if (auto view = find(label)) (void)run_script(*view, document, std::move(script));
        });
        if (!queued) return common::fail("the window's event loop no longer accepts messages");
        return {};
    }

    // Closes the windows and joins the framework's threads.
    void shut_down() {
        std::map<std::string, std::shared_ptr<platform::WebView>, std::less<>> closing;
        {
            std::lock_guard lock(windows_mutex);
            closing.swap(windows);
        }
        closing.clear();
        loop.quit();
        tasks.reset();
    }

    const context::ApplicationContext context;
    const context::AppConfiguration& configuration = context.configuration;
    platform::WebViewHost& host;
    std::unique_ptr<StateRegistry> state;
    std::vector<WindowEventListener> listeners;
    CommandHandler handler;
    std::shared_ptr<PageBridge> bridge;
    std::shared_ptr<EventDelivery> delivery;
    EventLoop loop;
    std::optional<TaskPool> tasks{std::in_place, kTaskWorkers};

    std::mutex windows_mutex;  // the web-view table's lock; guards `windows`
    std::map<std::string, std::shared_ptr<platform::WebView>, std::less<>> windows;
};

const StateRegistry& AppHandle::registry() const {
    return *core_->state;
}

const context::ApplicationContext& AppHandle::context() const {
    return core_->context;
}

const context::AppConfiguration& AppHandle::configuration() const {
    return core_->configuration;
}

common::Result<void> AppHandle::emit(std::string_view event, const nlohmann::json& payload) const {
    if (!core_->delivery) return common::fail("emit: no event delivery");
    return core_->delivery->emit(*this, event, payload);
}

common::Result<void> AppHandle::emit_to(std::string_view label, std::string_view event,
                                        const nlohmann::json& payload) const {
    if (!core_->delivery) return common::fail("emit_to: no event delivery");
    return core_->delivery->emit_to(*this, label, event, payload);
}

bool AppHandle::post(EventLoop::Task task) const {
    return core_->loop.post(std::move(task));
}

void AppHandle::spawn(std::function<void()> task) const {
    if (core_->tasks) core_->tasks->spawn(std::move(task));
}

namespace {

common::Result<void> evaluate_in_webview(AppCore& core, std::string_view webview_label,
                                         ScriptDocument document, std::string script) {
    if (!core.loop.on_loop_thread()) {
        return core.queue_script(webview_label, std::move(document), std::move(script));
    }
    auto view = core.find(webview_label);
    if (!view) return common::fail("evaluate_script: no web view " + std::string(webview_label));
    return run_script(*view, document, std::move(script));
}

}  // namespace

common::Result<void> AppHandle::evaluate_script(std::string_view webview_label,
                                                std::string script) const {
    return evaluate_in_webview(*core_, webview_label, std::nullopt, std::move(script));
}

common::Result<void> AppHandle::evaluate_script_in(std::string_view webview_label,
                                                   const std::string& document_id,
                                                   std::string script) const {
    return evaluate_in_webview(*core_, webview_label, document_id, std::move(script));
}

common::Result<void> WebviewScripts::evaluate_script(std::string script) {
    if (!core_.loop.on_loop_thread()) {
        return core_.queue_script(label_, std::nullopt, std::move(script));
    }
    return view_.evaluate_script(std::move(script));
}

common::Result<void> WebviewScripts::evaluate_script_in(const std::string& document_id,
                                                        std::string script) {
    if (!core_.loop.on_loop_thread())
        return core_.queue_script(label_, document_id, std::move(script));
    return view_.evaluate_script_in(document_id, std::move(script));
}

common::Result<void> AppHandle::for_each_webview(
    const std::function<common::Result<void>(WebviewScripts&)>& visit) const {
    std::lock_guard lock(core_->windows_mutex);
    for (const auto& [label, view] : core_->windows) {
        WebviewScripts scripts(*core_, label, *view);
        COMMON_TRY(visit(scripts));
    }
    return {};
}

bool AppHandle::on_event_loop() const {
    return core_->loop.on_loop_thread();
}

common::Result<void> AppHandle::apply(std::string_view window_label,
                                      platform::WindowCommand command) const {
    auto view = core_->find(window_label);
    if (!view) return common::fail("window command: no window " + std::string(window_label));
    return view->apply(std::move(command));
}

void AppHandle::request_close(std::string_view window_label) const {
    std::string label(window_label);
    bool held = core_->delivery && core_->delivery->holds_close(label);
    core_->dispatch(label, window_event::CloseRequested{});
    if (!held) (void)apply(label, platform::window_command::Close{});
}

std::vector<std::string> AppHandle::webview_labels() const {
    std::lock_guard lock(core_->windows_mutex);
    std::vector<std::string> labels;
    for (const auto& [label, view] : core_->windows) labels.push_back(label);
    return labels;
}

bool AppHandle::handle_command(Invoke& invoke) const {
    return core_->handler(*this, invoke);
}

common::Result<std::filesystem::path> AppHandle::resource_dir() const {
    return framework::resource_dir();
}

void AppHandle::exit() const {
    auto core = core_;
    core->loop.post([core] {
        bool none = true;
        for (const auto& label : AppHandle(core).webview_labels()) {
            none = false;
            (void)AppHandle(core).apply(label, platform::window_command::Close{});
        }
        if (none) core->loop.quit();
    });
}

App::~App() {
    if (core_) core_->shut_down();
}

common::Result<void> App::run() {
    // However the run ends, even before its loop served, the loop has ended: a later post
    // fails rather than waiting for a loop that will not run it.
    struct EndLoop {
        EventLoop& loop;
        ~EndLoop() { loop.quit(); }
    } end_loop{core_->loop};
    for (const auto& settings : core_->configuration.windowList) {
        if (settings.create) COMMON_TRY(core_->create_window(settings));
    }
    if (handle().webview_labels().empty()) return {};
    core_->loop.run();
    return {};
}

Builder::Builder()
    : state_(std::make_unique<StateRegistry>()),
      handler_([](const AppHandle&, Invoke&) { return false; }) {}

Builder::~Builder() = default;

Builder& Builder::on_window_event(WindowEventListener listener) {
    listeners_.push_back(std::move(listener));
    return *this;
}

Builder& Builder::invoke_handler(CommandHandler handler) {
    handler_ = std::move(handler);
    return *this;
}

Builder& Builder::page_bridge(std::shared_ptr<PageBridge> bridge) {
    bridge_ = std::move(bridge);
    return *this;
}

Builder& Builder::event_delivery(std::shared_ptr<EventDelivery> delivery) {
    delivery_ = std::move(delivery);
    return *this;
}

common::Result<App> Builder::build(context::ApplicationContext context,
                                   platform::WebViewHost& host) && {
    auto core = std::make_shared<AppCore>(std::move(context), host);
    core->state = std::move(state_);
    core->listeners = std::move(listeners_);
    core->handler = std::move(handler_);
    core->bridge = std::move(bridge_);
    core->delivery = std::move(delivery_);
    return App(std::move(core));
}

}  // namespace framework
