#pragma once
// The framework's built-in command groups in the terms of its access check: per command one
// permission that allows it and one that denies it, per group a default set of granted
// permissions, and a "core" manifest whose default set names the nine group default sets.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.h"

namespace context {

struct DefaultSet {
    std::string identifier;  // named from outside as "<manifest key>:<identifier>"
    std::string description;
    std::vector<std::string> permissionNames;  // stored order, not sorted
};

struct CommandPermission {
    std::string identifier;  // "allow-" or "deny-" and the command with "_" written "-"
    std::vector<std::string> allowedCommands;
    std::vector<std::string> deniedCommands;
    std::optional<std::string> description;
    std::optional<std::vector<nlohmann::json>> allowedScopes;
    std::optional<std::vector<nlohmann::json>> deniedScopes;
    std::optional<std::vector<std::string>> platforms;  // target platform names
};

struct PermissionManifest {
    std::optional<DefaultSet> defaultSet;
    std::map<std::string, CommandPermission> permissions;  // by identifier
    std::map<std::string, DefaultSet> permissionSets;
    std::optional<nlohmann::json> globalScopeSchema;
};

// By group key: "core" and "core:<group>". std::string orders its keys byte by byte.
using ManifestTable = std::map<std::string, PermissionManifest>;

inline constexpr std::string_view kCoreManifestKey = "core";
inline constexpr std::string_view kDefaultSetSuffix = ":default";

// The ten manifests, each group's permissions derived from its command names.
ManifestTable build_manifest_table();

// The command keys that the "core" default set grants, "plugin:<group>|<command>", in the order
// of the default sets. Fails when a default set names a set or permission the table lacks.
common::Result<std::vector<std::string>> resolve_core_default_set(const ManifestTable& manifests);

}  // namespace context
