#pragma once
// The answer to whether the page may call a command from a given window, web view and origin.
//
// Thread safety: every table is read-only after make_command_authority, so match_grants may be
// called from any thread. The framework guards the authority with its own lock, taken before
// the calling window's lock.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "context/grant_table.h"
#include "context/permission_manifest.h"

namespace context {

using ScopeValue = nlohmann::json;
using CommandScopes = std::map<std::uint64_t, std::vector<ScopeValue>>;  // by scope id
using GlobalScopes = std::map<std::string, std::vector<ScopeValue>>;     // by command group

struct CommandAuthority {
    ManifestTable manifests;  // kept beside the grants; match_grants does not read it
    GrantTable grants;
    GrantTable denied;
    CommandScopes commandScopes;
    GlobalScopes globalScopes;
    // While false, application commands (names without "plugin:") from local pages run
    // without a lookup; remote pages are always looked up.
    bool appCommandsChecked = false;

    // Copies of the grants of `command_key` that match the caller, in table order; none when
    // the call is refused. A grant in `denied` of the caller's origin refuses the call whatever
    // the labels.
    std::optional<std::vector<CommandGrant>> match_grants(std::string_view command_key,
                                                          std::string_view window_label,
                                                          std::string_view webview_label,
                                                          const CallOrigin& caller) const;
};

CommandAuthority make_command_authority(ManifestTable manifests, GrantTable grants,
                                        GrantTable denied, CommandScopes command_scopes,
                                        GlobalScopes global_scopes, bool app_commands_checked);

}  // namespace context
