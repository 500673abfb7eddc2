#pragma once
// The front-end files compiled into the program, with their content-security hashes. This
// program compiles in none: every page comes from the remote front end.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace context {

class EmbeddedAssetTable {
  public:
    using Files = std::map<std::string, std::vector<std::uint8_t>, std::less<>>;

    std::optional<std::span<const std::uint8_t>> find(std::string_view path) const;
    const Files& all_files() const { return files_; }
    // The hashes shared by every page, followed by those of `page_path`.
    std::vector<std::string> csp_hashes(std::string_view page_path) const;

  private:
    Files files_;
    std::vector<std::string> sharedHashes_;
    std::map<std::string, std::vector<std::string>, std::less<>> pageHashes_;
};

}  // namespace context
