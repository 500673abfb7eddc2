#include "url_pattern_component.h"

#include <algorithm>

namespace common::url_pattern {

Result<Component> compile_component(std::string_view input, const EncodingCallback& encode,
                                    const PatternOptions& options) {
    auto parts = parse_pattern_string(input, options, encode);
    if (!parts) return Failure{parts.error()};
    GeneratedRegexp generated = generate_regexp(*parts, options);
    auto regexp = Regexp::compile(generated.source, options.ignore_case ? Regexp::Case::Insensitive
                                                                        : Regexp::Case::Sensitive);
    if (!regexp) return Failure{regexp.error()};
    const bool has_regexp_groups = std::any_of(parts->begin(), parts->end(), [](const Part& part) {
        return part.type == PartType::Regexp;
    });
    return Component{generate_pattern_string(*parts, options), std::move(*regexp),
                     std::move(generated.names), has_regexp_groups};
}

std::optional<UrlPatternComponentResult> Component::match(std::string_view value) const {
    auto captures = regexp.exec(value);
    if (!captures || !*captures) return std::nullopt;
    UrlPatternComponentResult result{std::string(value), {}};
    // A named group inside a custom expression adds a capture of its own that no part
    // names; the names cover the leading captures.
    const std::size_t named = std::min(group_names.size(), (*captures)->size() - 1);
    for (std::size_t i = 0; i < named; ++i) {
        result.groups.emplace_back(group_names[i], (**captures)[i + 1]);
    }
    return result;
}

bool Component::test(std::string_view value) const {
    auto found = regexp.test(value);
    return found && *found;
}

bool Component::matches_special_scheme() const {
    for (std::string_view scheme : {"ftp", "file", "http", "https", "ws", "wss"}) {
        if (test(scheme)) return true;
    }
    return false;
}

}  // namespace common::url_pattern
