#include "platform/web_view_host.h"
#include "web_view/runtime_loader.h"
#include "web_view/windows_web_view.h"

namespace platform {

namespace {

class WindowsWebViewHost final : public WebViewHost {
  public:
    explicit WindowsWebViewHost(webview2::Runtime runtime) : runtime_(std::move(runtime)) {}

    common::Result<std::unique_ptr<WebView>> open(WebViewOptions options,
                                                  WebViewHandlers handlers) override {
        return webview2::open_web_view(runtime_, std::move(options), std::move(handlers));
    }

  private:
    webview2::Runtime runtime_;
};

}  // namespace

common::Result<std::unique_ptr<WebViewHost>> make_web_view_host() {
    auto location = webview2::find_runtime();
    if (!location) return common::fail(location.error().message);
    auto runtime = webview2::Runtime::load(*location);
    if (!runtime) return common::fail(runtime.error().message);
    return std::unique_ptr<WebViewHost>(std::make_unique<WindowsWebViewHost>(std::move(*runtime)));
}

}  // namespace platform
