#include "chromium_launch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace platform::chromium {
namespace {

using testing::Contains;
using testing::ElementsAre;
using testing::Not;

TEST(SplitArgumentsTest, SplitsAtWhiteSpaceAndGroupsQuotedText) {
    EXPECT_THAT(split_arguments(""), ElementsAre());
    EXPECT_THAT(split_arguments("  --a \t--b\n"), ElementsAre("--a", "--b"));
    EXPECT_THAT(split_arguments(R"("--host-resolver-rules=MAP hub.test 127.0.0.1:8443" --x)"),
                ElementsAre("--host-resolver-rules=MAP hub.test 127.0.0.1:8443", "--x"));
    EXPECT_THAT(split_arguments(R"(--rules="MAP a b" "")"), ElementsAre("--rules=MAP a b", ""));
}

TEST(ChromiumArgumentsTest, AlwaysDrivesChromiumAsAQuietWebView) {
    LaunchSettings settings;
    settings.data_folder = "/data/hub";
    settings.size = {1320, 860};
    auto arguments = chromium_arguments(settings);
    for (const char* flag :
         {"--remote-debugging-pipe", "--user-data-dir=/data/hub", "--no-first-run",
          "--no-default-browser-check", "--disable-background-networking",
          "--disable-component-update", "--disable-sync", "--window-size=1320,860"}) {
        EXPECT_THAT(arguments, Contains(flag));
    }
}

TEST(ChromiumArgumentsTest, FollowsDisplayAndPrivilege) {
    LaunchSettings settings;
    settings.display = Display::Headless;
    settings.privilege = Privilege::User;
    auto headless_user = chromium_arguments(settings);
    EXPECT_THAT(headless_user, Contains("--headless"));
    EXPECT_THAT(headless_user, Not(Contains("--no-sandbox")));
    EXPECT_EQ(headless_user.back(), "about:blank");

    settings.display = Display::X11;
    settings.privilege = Privilege::Root;
    auto window_root = chromium_arguments(settings);
    EXPECT_THAT(window_root, Not(Contains("--headless")));
    EXPECT_THAT(window_root, Contains("--no-sandbox"));
    EXPECT_EQ(window_root.back(), "--app=data:text/html,");
}

TEST(ChromiumArgumentsTest, ExtraArgumentsComeBeforeTheFirstPage) {
    LaunchSettings settings;
    settings.extra_arguments = {"--ignore-certificate-errors-spki-list=abc", "--lang=pt-BR"};
    auto arguments = chromium_arguments(settings);
    ASSERT_GE(arguments.size(), 3u);
    EXPECT_EQ(arguments[arguments.size() - 3], "--ignore-certificate-errors-spki-list=abc");
    EXPECT_EQ(arguments[arguments.size() - 2], "--lang=pt-BR");
}

}  // namespace
}  // namespace platform::chromium
