#pragma once
// The whole configuration of the client, compiled in: product, the one window and its web view,
// the security policy, the front-end addresses and the packaging data. Built once by
// build_context and read, never changed, by the framework.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "common/url.h"
#include "context/context_constants.h"

namespace context {

struct LogicalSize {
    double width = 0;
    double height = 0;
};

struct LogicalPosition {
    double x = 0;
    double y = 0;
};

struct Color {
    std::uint8_t red = 0, green = 0, blue = 0, alpha = 255;
};

enum class Theme { Light, Dark };
enum class TitleBarStyle { Visible, Transparent, Overlay };
enum class BackgroundThrottling { Disabled, Suspend, Throttle };
enum class ScrollBarStyle { Default, FluentOverlay };

// One window as the framework creates it. The members are the stored keys, in stored order;
// an absent optional is a key that is not set. Sizes are logical pixels of the client area.
struct WindowSettings {
    std::string label;
    bool create = true;
    std::string url;  // a page path relative to the application (see page_address.h)
    std::optional<std::string> userAgent;
    bool dragDropEnabled = true;
    bool center = false;
    std::optional<double> x;
    std::optional<double> y;
    double width = 800;
    double height = 600;
    std::optional<double> minWidth;
    std::optional<double> minHeight;
    std::optional<double> maxWidth;
    std::optional<double> maxHeight;
    std::optional<LogicalSize> preventOverflow;  // the margin kept inside the monitor
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    std::string title;
    bool fullscreen = false;
    bool focus = true;
    bool focusable = true;
    bool transparent = false;
    bool maximized = false;
    bool visible = true;
    bool decorations = true;
    bool alwaysOnBottom = false;
    bool alwaysOnTop = false;
    bool visibleOnAllWorkspaces = false;
    bool contentProtected = false;
    bool skipTaskbar = false;
    std::optional<std::string> windowClassname;
    std::optional<Theme> theme;
    TitleBarStyle titleBarStyle = TitleBarStyle::Visible;
    std::optional<LogicalPosition> trafficLightPosition;
    bool hiddenTitle = false;
    bool acceptFirstMouse = false;
    std::optional<std::string> tabbingIdentifier;
    std::optional<std::string> additionalBrowserArgs;
    bool shadow = true;
    std::optional<std::vector<std::string>> windowEffects;  // effect names
    bool incognito = false;
    std::optional<std::string> parent;  // label of the parent window
    std::optional<std::string> proxyUrl;
    bool zoomHotkeysEnabled = false;
    bool browserExtensionsEnabled = false;
    bool useHttpsScheme = false;
    std::optional<bool> devtools;
    std::optional<Color> backgroundColor;
    std::optional<BackgroundThrottling> backgroundThrottling;
    bool javascriptDisabled = false;
    bool allowLinkPreview = true;
    bool disableInputAccessoryView = false;
    std::optional<std::filesystem::path> dataDirectory;
    std::optional<std::string> dataStoreIdentifier;
    ScrollBarStyle scrollBarStyle = ScrollBarStyle::Default;
    std::optional<std::string> activityName;
    std::optional<std::string> createdByActivityName;
    std::optional<std::string> requestedBySceneIdentifier;
    bool generalAutofillEnabled = true;
};

// The application's pages come from the remote front end; "brownfield" is how the page sees it.
enum class ApplicationPattern { Brownfield, Isolation };

struct AssetProtocol {
    bool enabled = false;
    std::vector<std::string> scope;
};

struct SecurityPolicy {
    std::optional<std::string> contentSecurityPolicy;
    std::optional<std::string> devContentSecurityPolicy;
    std::optional<std::map<std::string, std::string>> headers;
    std::vector<std::string> capabilities;  // grants exist only in resolved form
    // When on, the framework would stop adding its own values to the policy of what it serves.
    bool disableAssetCspModification = false;
    AssetProtocol assetProtocol;
    ApplicationPattern pattern = ApplicationPattern::Brownfield;
    bool freezePrototype = false;
};

enum class WebviewInstallMode { Default, FixedRuntime };

// Used only when the program is packaged.
struct PackagingSettings {
    std::vector<std::string> resources;
    std::vector<std::string> externalBinaries;
    std::vector<std::string> fileAssociations;
    std::optional<std::string> publisher;
    std::optional<std::string> copyright;
    WebviewInstallMode webviewInstallMode = WebviewInstallMode::Default;
};

struct AppConfiguration {
    std::string productName;
    std::string version;
    std::string identifier;
    std::vector<WindowSettings> windowList;
    SecurityPolicy securityPolicy;
    std::optional<std::string> trayIcon;
    bool usePrivatePlatformApi = false;
    bool withGlobalApi = false;
    bool desktopEnvironmentAppId = false;
    common::Url developmentUrl;  // carried, read by nothing
    common::Url frontendUrl;
    std::vector<std::string> bundleIcons;
    PackagingSettings packaging;
    std::map<std::string, nlohmann::json> pluginSettings;
};

// Steps 1 to 5 of the context build: the record with every value, its two addresses parsed
// from `constants`. Fails only when one of those constants does not parse.
common::Result<AppConfiguration> build_app_configuration(const ContextConstants& constants);

}  // namespace context
