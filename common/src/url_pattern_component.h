#pragma once
// One compiled component of a URL pattern: its pattern string, regular expression and
// group names.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "common/url_pattern.h"
#include "regexp.h"
#include "url_pattern_parts.h"

namespace common::url_pattern {

struct Component {
    std::string pattern_string;
    Regexp regexp;
    std::vector<std::string> group_names;
    bool has_regexp_groups = false;

    // The component's value against the expression; nullopt when it does not match or
    // cannot be matched.
    std::optional<UrlPatternComponentResult> match(std::string_view value) const;
    bool test(std::string_view value) const;
    // Whether the expression matches one of the special schemes.
    bool matches_special_scheme() const;
};

Result<Component> compile_component(std::string_view input, const EncodingCallback& encode,
                                    const PatternOptions& options);

}  // namespace common::url_pattern
