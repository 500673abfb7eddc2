#include "context/permission_manifest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

const context::ManifestTable& table() {
    static const context::ManifestTable manifests = context::build_manifest_table();
    return manifests;
}

const context::PermissionManifest& manifest(const std::string& key) {
    return table().at(key);
}

std::vector<std::string> keys_of(const context::ManifestTable& manifests) {
    std::vector<std::string> keys;
    for (const auto& [key, _] : manifests) keys.push_back(key);
    return keys;
}

TEST(PermissionManifests, HasTheTenGroupKeysInOrder) {
    EXPECT_THAT(keys_of(table()), ElementsAre("core", "core:app", "core:event", "core:image",
                                              "core:menu", "core:path", "core:resources",
                                              "core:tray", "core:webview", "core:window"));
}

TEST(PermissionManifests, CountsPerGroup) {
    struct Count {
        std::string key;
        std::size_t defaults, permissions;
    };
    const Count counts[] = {
        {"core", 9, 0},           {"core:app", 8, 30},   {"core:event", 4, 8},
        {"core:image", 5, 10},    {"core:menu", 22, 44}, {"core:path", 8, 16},
        {"core:resources", 1, 2}, {"core:tray", 12, 24}, {"core:webview", 4, 36},
        {"core:window", 28, 156},
    };
    std::size_t all_defaults = 0, all_permissions = 0, all_commands = 0;
    for (const auto& count : counts) {
        const auto& group = manifest(count.key);
        ASSERT_TRUE(group.defaultSet) << count.key;
        EXPECT_EQ(group.defaultSet->permissionNames.size(), count.defaults) << count.key;
        EXPECT_EQ(group.permissions.size(), count.permissions) << count.key;
        all_defaults += group.defaultSet->permissionNames.size();
        all_permissions += group.permissions.size();
        for (const auto& [_, permission] : group.permissions) {
            all_commands += permission.allowedCommands.size();
        }
    }
    EXPECT_EQ(all_defaults, 101u);
    EXPECT_EQ(all_permissions, 326u);
    EXPECT_EQ(all_commands, 163u);
}

TEST(PermissionManifests, CoreNamesTheNineGroupDefaultSets) {
    const auto& core = manifest("core");
    EXPECT_THAT(core.defaultSet->permissionNames,
                ElementsAre("core:path:default", "core:event:default", "core:window:default",
                            "core:webview:default", "core:app:default", "core:image:default",
                            "core:resources:default", "core:menu:default", "core:tray:default"));
    EXPECT_THAT(core.permissions, IsEmpty());
}

TEST(PermissionManifests, EveryManifestHasAnEmptyDescribedDefaultSetAndNoExtras) {
    for (const auto& [key, group] : table()) {
        ASSERT_TRUE(group.defaultSet) << key;
        EXPECT_EQ(group.defaultSet->identifier, "default") << key;
        EXPECT_EQ(group.defaultSet->description, "") << key;
        EXPECT_THAT(group.permissionSets, IsEmpty()) << key;
        EXPECT_FALSE(group.globalScopeSchema) << key;
    }
}

TEST(PermissionManifests, DefaultSetsKeepTheirStoredOrder) {
    const auto& app = manifest("core:app").defaultSet->permissionNames;
    EXPECT_THAT(std::vector(app.begin(), app.begin() + 3),
                ElementsAre("allow-version", "allow-name", "allow-morvy-version"));
    const auto& menu = manifest("core:menu").defaultSet->permissionNames;
    EXPECT_THAT(std::vector(menu.begin(), menu.begin() + 2),
                ElementsAre("allow-new", "allow-append"));
}

// Every command has exactly one allowing and one denying permission, with each "_" as "-".
TEST(PermissionManifests, PermissionsFollowTheIdentifierRule) {
    for (const auto& [key, group] : table()) {
        for (const auto& [identifier, permission] : group.permissions) {
            EXPECT_EQ(identifier, permission.identifier);
            EXPECT_FALSE(permission.description);
            EXPECT_FALSE(permission.allowedScopes);
            EXPECT_FALSE(permission.deniedScopes);
            EXPECT_FALSE(permission.platforms);
            const bool allows = identifier.starts_with("allow-");
            const auto& commands = allows ? permission.allowedCommands : permission.deniedCommands;
            const auto& other = allows ? permission.deniedCommands : permission.allowedCommands;
            ASSERT_EQ(commands.size(), 1u) << key << " " << identifier;
            EXPECT_THAT(other, IsEmpty());
            std::string expected = (allows ? "allow-" : "deny-") + commands[0];
            std::replace(expected.begin(), expected.end(), '_', '-');
            EXPECT_EQ(identifier, expected);
            const std::string twin =
                (allows ? "deny-" : "allow-") + identifier.substr(identifier.find('-') + 1);
            EXPECT_TRUE(group.permissions.contains(twin)) << key << " " << twin;
        }
    }
}

TEST(PermissionManifests, IdentifiersWithSeveralUnderscores) {
    const auto& tray = manifest("core:tray").permissions;
    EXPECT_THAT(tray.at("allow-set-show-menu-on-left-click").allowedCommands,
                ElementsAre("set_show_menu_on_left_click"));
    EXPECT_THAT(tray.at("allow-set-icon-with-as-template").allowedCommands,
                ElementsAre("set_icon_with_as_template"));
    EXPECT_THAT(tray.at("deny-set-icon-with-as-template").deniedCommands,
                ElementsAre("set_icon_with_as_template"));
}

TEST(PermissionManifests, SharedIdentifiersAreDistinctPermissionsPerGroup) {
    const std::pair<std::string, std::vector<std::string>> shared[] = {
        {"allow-new", {"core:image", "core:menu", "core:tray"}},
        {"allow-set-icon", {"core:menu", "core:tray", "core:window"}},
        {"allow-close", {"core:resources", "core:window"}},
        {"allow-is-enabled", {"core:menu", "core:window"}},
        {"allow-set-enabled", {"core:menu", "core:window"}},
        {"allow-set-title", {"core:tray", "core:window"}},
    };
    for (const auto& [identifier, groups] : shared) {
        std::vector<std::string> holders;
        for (const auto& [key, group] : table()) {
            if (group.permissions.contains(identifier)) holders.push_back(key);
        }
        EXPECT_EQ(holders, groups) << identifier;
    }
}

TEST(PermissionManifests, GroupDefaultSetsNameOwnAllowingPermissions) {
    for (const auto& [key, group] : table()) {
        if (key == "core") continue;
        for (const auto& name : group.defaultSet->permissionNames) {
            EXPECT_TRUE(name.starts_with("allow-")) << key << " " << name;
            EXPECT_TRUE(group.permissions.contains(name)) << key << " " << name;
        }
    }
}

TEST(ResolveCoreDefaultSet, YieldsDistinctKeysInDefaultSetOrder) {
    const auto keys = context::resolve_core_default_set(table());
    ASSERT_TRUE(keys) << keys.error().message;
    ASSERT_EQ(keys->size(), 92u);
    EXPECT_EQ(std::set(keys->begin(), keys->end()).size(), 92u);
    EXPECT_EQ(keys->front(), "plugin:path|resolve_directory");
    EXPECT_EQ(keys->back(), "plugin:tray|set_show_menu_on_left_click");
}

TEST(ResolveCoreDefaultSet, ReportsASetThatNamesAMissingPermission) {
    auto broken = table();
    broken.at("core:app").defaultSet->permissionNames.push_back("allow-nothing");
    const auto keys = context::resolve_core_default_set(broken);
    ASSERT_FALSE(keys);
    EXPECT_EQ(keys.error().message, "\"core:app:default\" names no permission \"allow-nothing\"");
}

}  // namespace
