#include "context/app_configuration.h"

#include <utility>

namespace context {
namespace {

WindowSettings main_window_settings() {
    WindowSettings window;
    window.label = std::string(kMainWindowLabel);
    window.url = "index.html";
    window.userAgent = std::string(kUserAgent);
    window.width = 1320;
    window.height = 860;
    window.minWidth = 960;
    window.minHeight = 640;
    window.title = std::string(kProductName);
    return window;
}

SecurityPolicy security_policy() {
    SecurityPolicy policy;
    policy.contentSecurityPolicy = std::string(kContentSecurityPolicy);
    return policy;
}

common::Result<common::Url> parse_address(std::string_view name, std::string_view text) {
    auto url = common::Url::parse(text);
    if (!url) {
        return common::fail(std::string(name) + " \"" + std::string(text) +
                            "\" is not a URL: " + url.error().message);
    }
    return url;
}

}  // namespace

common::Result<AppConfiguration> build_app_configuration(const ContextConstants& constants) {
    AppConfiguration config;
    config.productName = std::string(kProductName);
    config.version = std::string(kVersionText);
    config.identifier = std::string(kAppIdentifier);
    config.windowList.push_back(main_window_settings());
    config.securityPolicy = security_policy();

    auto development_url = parse_address("developmentUrl", constants.developmentUrl);
    if (!development_url) return common::Failure{development_url.error()};
    auto frontend_url = parse_address("frontendUrl", constants.frontendUrl);
    if (!frontend_url) return common::Failure{frontend_url.error()};
    config.developmentUrl = std::move(*development_url);
    config.frontendUrl = std::move(*frontend_url);

    config.bundleIcons = {"icons/icon.ico"};
    return config;
}

}  // namespace context
