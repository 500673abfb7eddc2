#include "context/command_authority.h"

#include <algorithm>
#include <utility>

namespace context {

std::optional<std::vector<CommandGrant>> CommandAuthority::match_grants(
    std::string_view command_key, std::string_view window_label, std::string_view webview_label,
    const CallOrigin& caller) const {
    if (const auto refusals = denied.find(command_key); refusals != denied.end()) {
        const bool refused = std::any_of(
            refusals->second.begin(), refusals->second.end(),
            [&caller](const CommandGrant& grant) { return grant.matches_origin(caller); });
        if (refused) return std::nullopt;
    }
    const auto entry = grants.find(command_key);
    if (entry == grants.end()) return std::nullopt;

    std::vector<CommandGrant> matching;
    for (const CommandGrant& grant : entry->second) {
        if (grant.matches_origin(caller) && grant.matches_labels(window_label, webview_label)) {
            matching.push_back(grant);
        }
    }
    if (matching.empty()) return std::nullopt;
    return matching;
}

CommandAuthority make_command_authority(ManifestTable manifests, GrantTable grants,
                                        GrantTable denied, CommandScopes command_scopes,
                                        GlobalScopes global_scopes, bool app_commands_checked) {
    return CommandAuthority{.manifests = std::move(manifests),
                            .grants = std::move(grants),
                            .denied = std::move(denied),
                            .commandScopes = std::move(command_scopes),
                            .globalScopes = std::move(global_scopes),
                            .appCommandsChecked = app_commands_checked};
}

}  // namespace context
