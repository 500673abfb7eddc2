#include "host_window.h"

#include <string_view>
#include <type_traits>
#include <utility>

#include "platform/os_error.h"
#include "termination_watch.h"
#include "wide_text.h"

namespace platform::webview2 {

namespace {

constexpr wchar_t kWindowClass[] = L"TessoviHubWindow";
constexpr UINT kRunQueuedMessage = WM_APP + 1;
constexpr int kIconGroup = 32512;
constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW;
constexpr DWORD kExtendedStyle = 0;

int physical(int logical, UINT dpi) {
    return MulDiv(logical, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI);
}

// The outer size of a window whose client area is `client` physical pixels.
SIZE outer_size(WindowSize client, UINT dpi) {
    RECT rect{0, 0, client.width, client.height};
    AdjustWindowRectExForDpi(&rect, kStyle, FALSE, kExtendedStyle, dpi);
    return {rect.right - rect.left, rect.bottom - rect.top};
}

WindowSize client_size(HWND window) {
    RECT client{};
    GetClientRect(window, &client);
    return {client.right - client.left, client.bottom - client.top};
}

// The system's light or dark setting for applications.
Theme system_theme() {
    DWORD light = 1;
    DWORD bytes = sizeof light;
    RegGetValueW(HKEY_CURRENT_USER,
                 L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                 L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &bytes);
    return light == 0 ? Theme::Dark : Theme::Light;
}

void set_icons(HWND window, UINT dpi) {
    HINSTANCE module = GetModuleHandleW(nullptr);
    for (auto [which, metric] : {std::pair{ICON_BIG, SM_CXICON}, {ICON_SMALL, SM_CXSMICON}}) {
        int side = GetSystemMetricsForDpi(metric, dpi);
        auto icon = static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(kIconGroup), IMAGE_ICON,
                                                  side, side, LR_DEFAULTCOLOR));
        if (icon) {
            if (auto old = reinterpret_cast<HICON>(SendMessageW(window, WM_SETICON,
                                                                static_cast<WPARAM>(which),
                                                                reinterpret_cast<LPARAM>(icon))))
                DestroyIcon(old);
        }
    }
}

common::Result<void> register_class(WNDPROC procedure) {
    static const ATOM atom = [procedure] {
        WNDCLASSEXW description{};
        description.cbSize = sizeof description;
        description.style = CS_HREDRAW | CS_VREDRAW;
        description.lpfnWndProc = procedure;
        description.hInstance = GetModuleHandleW(nullptr);
        description.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        description.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        description.lpszClassName = kWindowClass;
        return RegisterClassExW(&description);
    }();
    if (!atom)
        return common::fail("cannot register the window class: " + last_os_error().describe());
    return {};
}

}  // namespace

HostWindow::HostWindow(Listeners listeners)
    : listeners_(std::move(listeners)), theme_(system_theme()) {}

common::Result<std::unique_ptr<HostWindow>> HostWindow::create(const Settings& settings,
                                                               Listeners listeners) {
    COMMON_TRY(register_class(&HostWindow::procedure));
    std::unique_ptr<HostWindow> host(new HostWindow(std::move(listeners)));
    host->min_size_ = settings.min_size;
    HWND window =
        CreateWindowExW(kExtendedStyle, kWindowClass, wide(settings.title).c_str(), kStyle,
                        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr,
                        nullptr, GetModuleHandleW(nullptr), host.get());
    if (!window) return common::fail("cannot create the window: " + last_os_error().describe());
    {
        std::lock_guard lock(host->tasks_->mutex_);
        host->tasks_->window_ = window;
    }

    const UINT dpi = GetDpiForWindow(window);
    set_icons(window, dpi);
    SIZE outer =
        outer_size({physical(settings.size.width, dpi), physical(settings.size.height, dpi)}, dpi);
    SetWindowPos(window, nullptr, 0, 0, outer.cx, outer.cy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(window, SW_SHOWNORMAL);
    return host;
}

HostWindow::~HostWindow() {
    if (window_) DestroyWindow(window_);
}

common::Result<void> HostWindow::run_on_window_thread(std::function<void()> task) {
    if (on_window_thread()) {
        if (!window_) return common::fail("the window is gone");
        task();
        return {};
    }
    return tasks_->post(std::move(task));
}

common::Result<void> WindowTasks::post(std::function<void()> task) {
    std::lock_guard lock(mutex_);
    if (!window_) return common::fail("the window is gone");
    queue_.push_back(std::move(task));
    if (queue_.size() == 1) PostMessageW(window_, kRunQueuedMessage, 0, 0);
    return {};
}

void HostWindow::run_queued() {
    std::deque<std::function<void()>> tasks;
    {
        std::lock_guard lock(tasks_->mutex_);
        tasks.swap(tasks_->queue_);
    }
    for (auto& task : tasks) {
        if (!window_) return;  // a task closed the window
        task();
    }
}

void HostWindow::report(HostWindowEvent event) {
    if (listeners_.on_event) listeners_.on_event(std::move(event));
}

common::Result<void> HostWindow::apply(const WindowCommand& command) {
    if (!window_) return common::fail("the window is gone");
    HWND window = window_;
    std::visit(
        [&](const auto& c) {
            using C = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<C, window_command::Maximize>) {
                ShowWindow(window, SW_MAXIMIZE);
            } else if constexpr (std::is_same_v<C, window_command::Restore>) {
                ShowWindow(window, SW_RESTORE);
            } else if constexpr (std::is_same_v<C, window_command::ToggleMaximize>) {
                ShowWindow(window, IsZoomed(window) ? SW_RESTORE : SW_MAXIMIZE);
            } else if constexpr (std::is_same_v<C, window_command::SetSize>) {
                SIZE outer = outer_size(c.size, GetDpiForWindow(window));
                SetWindowPos(window, nullptr, 0, 0, outer.cx, outer.cy,
                             SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            } else if constexpr (std::is_same_v<C, window_command::SetPosition>) {
                SetWindowPos(window, nullptr, c.position.x, c.position.y, 0, 0,
                             SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            } else if constexpr (std::is_same_v<C, window_command::Focus>) {
                if (IsIconic(window)) ShowWindow(window, SW_RESTORE);
                SetForegroundWindow(window);
                SetFocus(window);
            } else {
                DestroyWindow(window);
            }
        },
        command);
    return {};
}

LRESULT CALLBACK HostWindow::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        auto* host =
            static_cast<HostWindow*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
        host->window_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(host));
    }
    auto* host = reinterpret_cast<HostWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_NCDESTROY) SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    if (!host) return DefWindowProcW(window, message, wparam, lparam);
    return host->handle_message(window, message, wparam, lparam);
}

LRESULT HostWindow::handle_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case kRunQueuedMessage:
            run_queued();
            return 0;
        case WM_GETMINMAXINFO:
            if (min_size_) {
                const UINT dpi = GetDpiForWindow(window);
                SIZE outer = outer_size(
                    {physical(min_size_->width, dpi), physical(min_size_->height, dpi)}, dpi);
                auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
                info->ptMinTrackSize = {outer.cx, outer.cy};
            }
            return 0;
        case WM_SIZE:
            if (wparam != SIZE_MINIMIZED) {
                RECT client{};
                GetClientRect(window, &client);
                if (listeners_.on_client_size) listeners_.on_client_size(client);
                report(host_event::Resized{client_size(window)});
            }
            return 0;
        case WM_MOVE: {
            RECT outer{};
            GetWindowRect(window, &outer);
            report(host_event::Moved{{outer.left, outer.top}});
            return 0;
        }
        case WM_ACTIVATE:
            if (LOWORD(wparam) == WA_INACTIVE) {
                report(host_event::Blurred{});
            } else {
                report(host_event::Focused{});
            }
            break;
        case WM_DPICHANGED: {
            const auto* suggested = reinterpret_cast<const RECT*>(lparam);
            SetWindowPos(window, nullptr, suggested->left, suggested->top,
                         suggested->right - suggested->left, suggested->bottom - suggested->top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
            set_icons(window, LOWORD(wparam));
            report(host_event::ScaleFactorChanged{LOWORD(wparam) / double(USER_DEFAULT_SCREEN_DPI),
                                                  client_size(window)});
            return 0;
        }
        case WM_SETTINGCHANGE:
            if (lparam && std::wstring_view(reinterpret_cast<const wchar_t*>(lparam)) ==
                              L"ImmersiveColorSet") {
                // Sent for accent colour changes too: only a new light or dark setting counts.
                if (Theme now = system_theme(); now != theme_) {
                    theme_ = now;
                    report(host_event::ThemeChanged{now});
                }
            }
            break;
        // Log-off and shut-down reach the windows of a program that has any, not its console
        // handler: they end the process as a console event would, after the same request.
        case WM_QUERYENDSESSION:
            run_before_exit();
            return TRUE;
        case WM_ENDSESSION:
            if (wparam) run_before_exit();
            return 0;
        case WM_CLOSE:
            // The framework decides: a page may hold the close.
            report(host_event::CloseRequested{});
            return 0;
        case WM_DESTROY: {
            // Dropped outside the lock: a task's end may post again (and be refused).
            std::deque<std::function<void()>> dropped;
            {
                std::lock_guard lock(tasks_->mutex_);
                tasks_->window_ = nullptr;
                dropped.swap(tasks_->queue_);
            }
            for (auto which : {ICON_BIG, ICON_SMALL}) {
                if (auto icon = reinterpret_cast<HICON>(
                        SendMessageW(window, WM_GETICON, static_cast<WPARAM>(which), 0)))
                    DestroyIcon(icon);
            }
            window_ = nullptr;
            report(host_event::Destroyed{});
            return 0;
        }
        default:
            break;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace platform::webview2
