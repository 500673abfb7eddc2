#include "context/application_context.h"

#include <utility>

namespace context {

common::Result<ApplicationContext> build_context(EmbeddedAssetTable assets,
                                                 const ContextConstants& constants) {
    auto configuration = build_app_configuration(constants);
    if (!configuration) return common::Failure{configuration.error()};

    auto owned_assets = std::make_unique<EmbeddedAssetTable>(std::move(assets));

    auto version = SemanticVersion::parse(constants.versionText);
    if (!version) return common::Failure{version.error()};
    PackageDetails package{.name = std::string(kProductName),
                           .version = std::move(*version),
                           .authors = kAppAuthor,
                           .description = kPackageDescription,
                           .buildName = kBuildName};

    ManifestTable manifests = build_manifest_table();
    auto grants = build_grant_table(
        manifests, {.window = constants.windowLabelPattern, .remote = constants.remotePattern});
    if (!grants) return common::Failure{grants.error()};
    CommandAuthority authority =
        make_command_authority(std::move(manifests), std::move(*grants), GrantTable{},
                               CommandScopes{}, GlobalScopes{}, /*app_commands_checked=*/false);

    return ApplicationContext{
        .configuration = std::move(*configuration),
        .packageDetails = std::move(package),
        .defaultWindowIcon = WindowIcon{.rgba = defaultWindowIcon, .width = 32, .height = 32},
        .applicationIcon = std::nullopt,
        .authority = std::move(authority),
        .assets = std::move(owned_assets),
        .globalApiScripts = std::nullopt,
    };
}

common::Result<ApplicationContext> context_creation_thread_body(const ContextConstants& constants) {
    return build_context(EmbeddedAssetTable{}, constants);
}

}  // namespace context
