#include "context/embedded_assets.h"

namespace context {

std::optional<std::span<const std::uint8_t>> EmbeddedAssetTable::find(std::string_view path) const {
    const auto file = files_.find(path);
    if (file == files_.end()) return std::nullopt;
    return std::span<const std::uint8_t>(file->second);
}

std::vector<std::string> EmbeddedAssetTable::csp_hashes(std::string_view page_path) const {
    std::vector<std::string> hashes = sharedHashes_;
    if (const auto page = pageHashes_.find(page_path); page != pageHashes_.end()) {
        hashes.insert(hashes.end(), page->second.begin(), page->second.end());
    }
    return hashes;
}

}  // namespace context
