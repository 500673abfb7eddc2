#pragma once
// The one record from which the framework runs the client: configuration, package details,
// default window icon, the (empty) embedded front-end files and the command authority. Built
// once per start on the context thread, then only read.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "context/app_configuration.h"
#include "context/command_authority.h"
#include "context/context_constants.h"
#include "context/embedded_assets.h"
#include "context/semantic_version.h"
#include "context/window_icon.h"

namespace context {

struct PackageDetails {
    std::string name;
    SemanticVersion version;
    std::string_view authors;
    std::string_view description;
    std::string_view buildName;
};

struct ApplicationContext {
    AppConfiguration configuration;
    PackageDetails packageDetails;
    WindowIcon defaultWindowIcon;
    std::optional<std::vector<std::uint8_t>> applicationIcon;
    CommandAuthority authority;
    std::unique_ptr<EmbeddedAssetTable> assets;
    std::optional<std::vector<std::string>> globalApiScripts;
};

// Builds the record from compiled-in constants alone. Fails, handing over nothing, only when
// one of `constants` does not parse; the program's own constants always do.
common::Result<ApplicationContext> build_context(
    EmbeddedAssetTable assets, const ContextConstants& constants = kShippedConstants);

// The body of the context thread: the build from the empty asset table, and nothing else.
// Start-up treats a failure as fatal.
common::Result<ApplicationContext> context_creation_thread_body(
    const ContextConstants& constants = kShippedConstants);

}  // namespace context
