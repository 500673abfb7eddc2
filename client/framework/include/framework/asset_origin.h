#pragma once
// The origin under which the framework would serve its own files. It serves none there, and
// its web views answer every request there themselves, so no other program's server can stand
// in for it.

#include <string>
#include <string_view>
#include <vector>

namespace framework {

inline constexpr std::string_view kAssetOriginHost = "morvy.localhost";

// Both schemes the asset origin has (https for pages whose own scheme is https); no port.
inline std::vector<std::string> asset_origins() {
    return {"http://" + std::string(kAssetOriginHost), "https://" + std::string(kAssetOriginHost)};
}

}  // namespace framework
