#include "context/app_configuration.h"

#include <gtest/gtest.h>

namespace {

using context::kFrontendHost;

const context::AppConfiguration& config() {
    static const context::AppConfiguration built = [] {
        auto result = context::build_app_configuration(context::kShippedConstants);
        EXPECT_TRUE(result) << result.error().message;
        return std::move(*result);
    }();
    return built;
}

TEST(AppConfiguration, TopLevelItems) {
    EXPECT_EQ(config().productName, "Tessovi's Hub");
    EXPECT_EQ(config().version, "3.1.2");
    EXPECT_EQ(config().identifier, context::kAppIdentifier);
    ASSERT_EQ(config().windowList.size(), 1u);
    EXPECT_FALSE(config().trayIcon);
    EXPECT_FALSE(config().usePrivatePlatformApi);
    EXPECT_FALSE(config().withGlobalApi);
    EXPECT_FALSE(config().desktopEnvironmentAppId);
    EXPECT_EQ(config().bundleIcons, std::vector<std::string>{"icons/icon.ico"});
    EXPECT_TRUE(config().pluginSettings.empty());
    EXPECT_EQ(config().packaging.webviewInstallMode, context::WebviewInstallMode::Default);
    EXPECT_TRUE(config().packaging.resources.empty());
    EXPECT_FALSE(config().packaging.publisher);
}

TEST(AppConfiguration, AddressesAreHeldParsed) {
    const common::Url& frontend = config().frontendUrl;
    EXPECT_EQ(frontend.href(), "https://" + std::string(kFrontendHost) + "/app");
    EXPECT_EQ(frontend.scheme(), "https");
    EXPECT_EQ(frontend.hostname(), kFrontendHost);
    EXPECT_FALSE(frontend.port());
    EXPECT_FALSE(frontend.query());
    EXPECT_FALSE(frontend.fragment());

    const common::Url& development = config().developmentUrl;
    EXPECT_EQ(development.scheme(), "http");
    EXPECT_EQ(development.port(), 5173);
    EXPECT_EQ(development.pathname(), "/");
}

TEST(AppConfiguration, MainWindow) {
    const context::WindowSettings& main = config().windowList.front();
    EXPECT_EQ(main.label, "main");
    EXPECT_TRUE(main.create);
    EXPECT_EQ(main.url, "index.html");
    EXPECT_EQ(main.userAgent, "TessovisHubMorvy/3.1.2");
    EXPECT_EQ(main.title, config().productName);
    EXPECT_EQ(main.width, 1320);
    EXPECT_EQ(main.height, 860);
    EXPECT_EQ(main.minWidth, 960);
    EXPECT_EQ(main.minHeight, 640);
    EXPECT_FALSE(main.maxWidth || main.maxHeight || main.x || main.y || main.preventOverflow);
    EXPECT_TRUE(main.resizable && main.maximizable && main.minimizable && main.closable);
    EXPECT_TRUE(main.focus && main.focusable && main.visible && main.decorations);
    EXPECT_TRUE(main.dragDropEnabled && main.shadow && main.allowLinkPreview);
    EXPECT_TRUE(main.generalAutofillEnabled);
    EXPECT_FALSE(main.center || main.fullscreen || main.maximized || main.transparent);
    EXPECT_FALSE(main.alwaysOnTop || main.alwaysOnBottom || main.visibleOnAllWorkspaces);
    EXPECT_FALSE(main.contentProtected || main.skipTaskbar || main.incognito);
    EXPECT_FALSE(main.zoomHotkeysEnabled || main.browserExtensionsEnabled);
    EXPECT_FALSE(main.useHttpsScheme || main.javascriptDisabled);
    EXPECT_FALSE(main.hiddenTitle || main.acceptFirstMouse || main.disableInputAccessoryView);
    EXPECT_EQ(main.titleBarStyle, context::TitleBarStyle::Visible);
    EXPECT_EQ(main.scrollBarStyle, context::ScrollBarStyle::Default);
    EXPECT_FALSE(main.theme || main.devtools || main.backgroundColor || main.backgroundThrottling);
    EXPECT_FALSE(main.dataDirectory || main.dataStoreIdentifier || main.proxyUrl ||
                 main.additionalBrowserArgs);
    EXPECT_FALSE(main.windowClassname || main.trafficLightPosition || main.tabbingIdentifier ||
                 main.windowEffects || main.parent);
    EXPECT_FALSE(main.activityName || main.createdByActivityName ||
                 main.requestedBySceneIdentifier);
}

TEST(AppConfiguration, SecurityPolicy) {
    const context::SecurityPolicy& policy = config().securityPolicy;
    ASSERT_TRUE(policy.contentSecurityPolicy);
    EXPECT_EQ(policy.contentSecurityPolicy->size(), 160u);
    EXPECT_EQ(*policy.contentSecurityPolicy,
              "default-src 'self' data: blob: https:; connect-src 'self' https: wss:; img-src "
              "'self' data: blob: https:; media-src 'self' blob: https:; worker-src 'self' blob:");
    EXPECT_FALSE(policy.devContentSecurityPolicy);
    EXPECT_FALSE(policy.headers);
    EXPECT_TRUE(policy.capabilities.empty());
    EXPECT_FALSE(policy.disableAssetCspModification);
    EXPECT_FALSE(policy.assetProtocol.enabled);
    EXPECT_TRUE(policy.assetProtocol.scope.empty());
    EXPECT_EQ(policy.pattern, context::ApplicationPattern::Brownfield);
    EXPECT_FALSE(policy.freezePrototype);
}

TEST(AppConfiguration, AnAddressThatDoesNotParseFailsTheBuild) {
    context::ContextConstants constants = context::kShippedConstants;
    constants.frontendUrl = "https://[::1/app";
    const auto result = context::build_app_configuration(constants);
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().message.starts_with("frontendUrl \"https://[::1/app\" is not a URL"))
        << result.error().message;
}

}  // namespace
