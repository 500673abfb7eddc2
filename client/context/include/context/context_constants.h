#pragma once
// The constant texts the context build parses. They are held together so that a test can hand
// build_context a broken one; the program always uses kShippedConstants.

#include <string_view>

#include "context/build_settings.h"

namespace context {

inline constexpr std::string_view kProductName = "Tessovi's Hub";
inline constexpr std::string_view kVersionText = "3.1.2";
inline constexpr std::string_view kMainWindowLabel = "main";
inline constexpr std::string_view kUserAgent = "TessovisHubMorvy/3.1.2";
inline constexpr std::string_view kPackageDescription = "Cliente Windows leve do Tessovi's Hub";
inline constexpr std::string_view kBuildName = "tessovis-hub";

inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self' data: blob: https:; connect-src 'self' https: wss:; "
    "img-src 'self' data: blob: https:; media-src 'self' blob: https:; worker-src 'self' blob:";
static_assert(kContentSecurityPolicy.size() == 160);

struct ContextConstants {
    std::string_view developmentUrl;
    std::string_view frontendUrl;
    std::string_view versionText;
    std::string_view windowLabelPattern;
    std::string_view remotePattern;  // the front-end origin followed by "/*"
};

inline constexpr ContextConstants kShippedConstants{
    .developmentUrl = "http://localhost:5173/",
    .frontendUrl = kFrontendUrlText,
    .versionText = kVersionText,
    .windowLabelPattern = kMainWindowLabel,
    .remotePattern = kRemotePatternText,
};

}  // namespace context
