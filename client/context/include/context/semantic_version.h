#pragma once
// A semantic version (semver.org 2.0.0): major.minor.patch, optional pre-release and build
// metadata.

#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.h"

namespace context {

struct SemanticVersion {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::string preRelease;  // dot-separated identifiers, empty when there is none
    std::string build;       // dot-separated identifiers, empty when there is none

    static common::Result<SemanticVersion> parse(std::string_view text);
    std::string to_string() const;

    bool operator==(const SemanticVersion&) const = default;
};

}  // namespace context
