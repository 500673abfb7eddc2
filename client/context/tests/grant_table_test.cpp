#include "context/grant_table.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "context/context_constants.h"

namespace {

using ::testing::ElementsAreArray;

// The commands that the nine group default sets allow, as the page names them.
constexpr std::string_view kGrantedKeys[] = {
    "plugin:app|bundle_type",
    "plugin:app|identifier",
    "plugin:app|morvy_version",
    "plugin:app|name",
    "plugin:app|register_listener",
    "plugin:app|remove_listener",
    "plugin:app|supports_multiple_windows",
    "plugin:app|version",
    "plugin:event|emit",
    "plugin:event|emit_to",
    "plugin:event|listen",
    "plugin:event|unlisten",
    "plugin:image|from_bytes",
    "plugin:image|from_path",
    "plugin:image|new",
    "plugin:image|rgba",
    "plugin:image|size",
    "plugin:menu|append",
    "plugin:menu|create_default",
    "plugin:menu|get",
    "plugin:menu|insert",
    "plugin:menu|is_checked",
    "plugin:menu|is_enabled",
    "plugin:menu|items",
    "plugin:menu|new",
    "plugin:menu|popup",
    "plugin:menu|prepend",
    "plugin:menu|remove",
    "plugin:menu|remove_at",
    "plugin:menu|set_accelerator",
    "plugin:menu|set_as_app_menu",
    "plugin:menu|set_as_help_menu_for_nsapp",
    "plugin:menu|set_as_window_menu",
    "plugin:menu|set_as_windows_menu_for_nsapp",
    "plugin:menu|set_checked",
    "plugin:menu|set_enabled",
    "plugin:menu|set_icon",
    "plugin:menu|set_text",
    "plugin:menu|text",
    "plugin:path|basename",
    "plugin:path|dirname",
    "plugin:path|extname",
    "plugin:path|is_absolute",
    "plugin:path|join",
    "plugin:path|normalize",
    "plugin:path|resolve",
    "plugin:path|resolve_directory",
    "plugin:resources|close",
    "plugin:tray|get_by_id",
    "plugin:tray|new",
    "plugin:tray|remove_by_id",
    "plugin:tray|set_icon",
    "plugin:tray|set_icon_as_template",
    "plugin:tray|set_icon_with_as_template",
    "plugin:tray|set_menu",
    "plugin:tray|set_show_menu_on_left_click",
    "plugin:tray|set_temp_dir_path",
    "plugin:tray|set_title",
    "plugin:tray|set_tooltip",
    "plugin:tray|set_visible",
    "plugin:webview|get_all_webviews",
    "plugin:webview|internal_toggle_devtools",
    "plugin:webview|webview_position",
    "plugin:webview|webview_size",
    "plugin:window|activity_name",
    "plugin:window|available_monitors",
    "plugin:window|current_monitor",
    "plugin:window|cursor_position",
    "plugin:window|get_all_windows",
    "plugin:window|inner_position",
    "plugin:window|inner_size",
    "plugin:window|internal_toggle_maximize",
    "plugin:window|is_always_on_top",
    "plugin:window|is_closable",
    "plugin:window|is_decorated",
    "plugin:window|is_enabled",
    "plugin:window|is_focused",
    "plugin:window|is_fullscreen",
    "plugin:window|is_maximizable",
    "plugin:window|is_maximized",
    "plugin:window|is_minimizable",
    "plugin:window|is_minimized",
    "plugin:window|is_resizable",
    "plugin:window|is_visible",
    "plugin:window|monitor_from_point",
    "plugin:window|outer_position",
    "plugin:window|outer_size",
    "plugin:window|primary_monitor",
    "plugin:window|scale_factor",
    "plugin:window|scene_identifier",
    "plugin:window|theme",
    "plugin:window|title",
};

const context::GrantPatternTexts kPatterns{.window = context::kMainWindowLabel,
                                           .remote = context::kRemotePatternText};

context::GrantTable build(const context::GrantPatternTexts& patterns = kPatterns) {
    auto table = context::build_grant_table(context::build_manifest_table(), patterns);
    EXPECT_TRUE(table) << table.error().message;
    return table ? std::move(*table) : context::GrantTable{};
}

TEST(GrantTable, HoldsExactlyTheCommandsOfTheDefaultSets) {
    const auto table = build();
    std::vector<std::string> keys;
    for (const auto& [key, _] : table) keys.push_back(key);
    EXPECT_THAT(keys, ElementsAreArray(kGrantedKeys));
}

TEST(GrantTable, EveryKeyHasLocalLocalRemoteForWindowMain) {
    const auto table = build();
    std::size_t grants = 0, label_patterns = 0;
    std::set<const common::UrlPattern*> url_patterns;
    for (const auto& [key, list] : table) {
        ASSERT_EQ(list.size(), 3u) << key;
        EXPECT_TRUE(std::holds_alternative<context::Local>(list[0].origin)) << key;
        EXPECT_TRUE(std::holds_alternative<context::Local>(list[1].origin)) << key;
        const auto* remote = std::get_if<context::RemotePattern>(&list[2].origin);
        ASSERT_NE(remote, nullptr) << key;
        EXPECT_EQ(remote->text(), "https://" + std::string(context::kFrontendHost) + "/*");
        url_patterns.insert(&remote->pattern());
        for (const auto& grant : list) {
            ASSERT_EQ(grant.windowPatterns.size(), 1u);
            EXPECT_EQ(grant.windowPatterns[0].text(), "main");
            EXPECT_TRUE(grant.webviewPatterns.empty());
            EXPECT_FALSE(grant.scopeId);
            label_patterns += grant.windowPatterns.size();
            ++grants;
        }
    }
    EXPECT_EQ(grants, 276u);
    EXPECT_EQ(label_patterns, 276u);
    EXPECT_EQ(url_patterns.size(), 92u);  // one compiled remote pattern per key, not shared
}

TEST(GrantTable, CopiesOfAGrantShareItsCompiledPattern) {
    const auto table = build();
    const context::CommandGrant copy = table.at("plugin:app|version")[2];
    EXPECT_EQ(
        &std::get<context::RemotePattern>(copy.origin).pattern(),
        &std::get<context::RemotePattern>(table.at("plugin:app|version")[2].origin).pattern());
}

TEST(GrantTable, APatternThatDoesNotCompileFailsTheBuild) {
    const context::GrantPatternTexts broken[] = {
        {.window = "[main", .remote = context::kRemotePatternText},
        {.window = "main", .remote = "https://(host/*"},
    };
    for (const auto& patterns : broken) {
        const auto table = context::build_grant_table(context::build_manifest_table(), patterns);
        EXPECT_FALSE(table) << patterns.window << " " << patterns.remote;
    }
}

TEST(RemotePattern, FillsMissingComponentsWithWildcards) {
    const auto pattern = context::RemotePattern::compile("https://host.example");
    ASSERT_TRUE(pattern) << pattern.error().message;
    for (std::string_view address :
         {"https://host.example/", "https://host.example/deep/path?q=1#frag"}) {
        const auto url = common::Url::parse(address);
        ASSERT_TRUE(url);
        EXPECT_TRUE(pattern->matches(*url)) << address;
    }
}

TEST(LabelPattern, MatchesTheWholeLabelWithCase) {
    const auto main = context::LabelPattern::compile("main");
    ASSERT_TRUE(main);
    EXPECT_TRUE(main->matches("main"));
    for (std::string_view label : {"Main", "mainx", "xmain", "", "main "}) {
        EXPECT_FALSE(main->matches(label)) << '"' << label << '"';
    }
}

}  // namespace
