#include "chromium_web_view.h"
#include "platform/web_view_host.h"

namespace platform {

namespace {

class ChromiumHost final : public WebViewHost {
  public:
    explicit ChromiumHost(chromium::LaunchSettings settings) : settings_(std::move(settings)) {}

    common::Result<std::unique_ptr<WebView>> open(WebViewOptions options,
                                                  WebViewHandlers handlers) override {
        return chromium::open_web_view(settings_, std::move(options), std::move(handlers));
    }

  private:
    chromium::LaunchSettings settings_;
};

}  // namespace

common::Result<std::unique_ptr<WebViewHost>> make_web_view_host() {
    return std::unique_ptr<WebViewHost>(
        std::make_unique<ChromiumHost>(chromium::settings_from_environment()));
}

}  // namespace platform
