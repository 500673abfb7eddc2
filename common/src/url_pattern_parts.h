#pragma once
// A pattern string as a list of parts: the pattern parser's output, from which the
// component's regular expression and its normalised pattern string are generated.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace common::url_pattern {

enum class PartType { FixedText, Regexp, SegmentWildcard, FullWildcard };
enum class PartModifier { None, Optional, ZeroOrMore, OneOrMore };

struct Part {
    PartType type = PartType::FixedText;
    std::string value;  // FixedText: the text; Regexp: the expression
    PartModifier modifier = PartModifier::None;
    std::string name;
    std::string prefix;
    std::string suffix;
};

struct PatternOptions {
    std::string delimiter;  // "" or one code point
    std::string prefix;     // "" or one code point
    bool ignore_case = false;
};

// Canonicalises a run of fixed text for its component, or fails on text the component
// cannot hold.
using EncodingCallback = std::function<Result<std::string>(std::string_view)>;

Result<std::vector<Part>> parse_pattern_string(std::string_view input,
                                               const PatternOptions& options,
                                               const EncodingCallback& encode);

std::string escape_pattern_string(std::string_view input);
std::string escape_regexp_string(std::string_view input);
std::string segment_wildcard_regexp(const PatternOptions& options);
inline constexpr std::string_view kFullWildcardRegexp = ".*";

struct GeneratedRegexp {
    std::string source;
    std::vector<std::string> names;  // group names in capture order
};
GeneratedRegexp generate_regexp(const std::vector<Part>& parts, const PatternOptions& options);

// The pattern string the parts stand for, in the standard's normal form.
std::string generate_pattern_string(const std::vector<Part>& parts, const PatternOptions& options);

}  // namespace common::url_pattern
