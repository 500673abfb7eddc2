#include <initializer_list>

#include "common/utf.h"
#include "unicode_identifier.h"
#include "url_pattern_parts.h"

namespace common::url_pattern {

namespace {

std::string escape(std::string_view input, std::string_view specials) {
    std::string result;
    for (char c : input) {
        if (specials.find(c) != std::string_view::npos) result += '\\';
        result += c;
    }
    return result;
}

std::string_view modifier_text(PartModifier modifier) {
    switch (modifier) {
        case PartModifier::None:
            return "";
        case PartModifier::Optional:
            return "?";
        case PartModifier::ZeroOrMore:
            return "*";
        case PartModifier::OneOrMore:
            return "+";
    }
    return "";
}

char32_t first_code_point(std::string_view text) {
    std::size_t pos = 0;
    return next_code_point(text, pos);
}

char32_t last_code_point(std::string_view text) {
    const std::u32string code_points = utf8_to_utf32(text);
    return code_points.back();
}

bool is_ascii_digit(char c) {
    return c >= '0' && c <= '9';
}

void append(std::string& out, std::initializer_list<std::string_view> pieces) {
    for (std::string_view piece : pieces) out += piece;
}

}  // namespace

std::string escape_pattern_string(std::string_view input) {
    return escape(input, "+*?:{}()\\");
}

std::string escape_regexp_string(std::string_view input) {
    return escape(input, ".+*?^${}()[]|/\\");
}

std::string segment_wildcard_regexp(const PatternOptions& options) {
    std::string result;
    append(result, {"[^", escape_regexp_string(options.delimiter), "]+?"});
    return result;
}

GeneratedRegexp generate_regexp(const std::vector<Part>& parts, const PatternOptions& options) {
    GeneratedRegexp result{"^", {}};
    for (const Part& part : parts) {
        const std::string_view modifier = modifier_text(part.modifier);
        if (part.type == PartType::FixedText) {
            if (part.modifier == PartModifier::None) {
                result.source += escape_regexp_string(part.value);
            } else {
                append(result.source, {"(?:", escape_regexp_string(part.value), ")", modifier});
            }
            continue;
        }
        result.names.push_back(part.name);
        std::string value = part.value;
        if (part.type == PartType::SegmentWildcard) value = segment_wildcard_regexp(options);
        if (part.type == PartType::FullWildcard) value = kFullWildcardRegexp;
        const bool single =
            part.modifier == PartModifier::None || part.modifier == PartModifier::Optional;
        if (part.prefix.empty() && part.suffix.empty()) {
            if (single) {
                append(result.source, {"(", value, ")", modifier});
            } else {
                append(result.source, {"((?:", value, ")", modifier, ")"});
            }
            continue;
        }
        const std::string prefix = escape_regexp_string(part.prefix);
        const std::string suffix = escape_regexp_string(part.suffix);
        if (single) {
            append(result.source, {"(?:", prefix, "(", value, ")", suffix, ")", modifier});
            continue;
        }
        append(result.source, {"(?:", prefix, "((?:", value, ")(?:", suffix, prefix, "(?:", value,
                               "))*)", suffix, ")"});
        if (part.modifier == PartModifier::ZeroOrMore) result.source += "?";
    }
    result.source += "$";
    return result;
}

std::string generate_pattern_string(const std::vector<Part>& parts, const PatternOptions& options) {
    std::string result;
    for (std::size_t index = 0; index < parts.size(); ++index) {
        const Part& part = parts[index];
        const Part* previous = index > 0 ? &parts[index - 1] : nullptr;
        const Part* next = index + 1 < parts.size() ? &parts[index + 1] : nullptr;
        if (part.type == PartType::FixedText) {
            if (part.modifier == PartModifier::None) {
                result += escape_pattern_string(part.value);
            } else {
                append(result,
                       {"{", escape_pattern_string(part.value), "}", modifier_text(part.modifier)});
            }
            continue;
        }
        const bool custom_name = !is_ascii_digit(part.name[0]);
        bool needs_grouping =
            !part.suffix.empty() || (!part.prefix.empty() && part.prefix != options.prefix);
        if (!needs_grouping && custom_name && part.type == PartType::SegmentWildcard &&
            part.modifier == PartModifier::None && next && next->prefix.empty() &&
            next->suffix.empty()) {
            if (next->type == PartType::FixedText) {
                needs_grouping =
                    !next->value.empty() && is_identifier_part(first_code_point(next->value));
            } else {
                needs_grouping = is_ascii_digit(next->name[0]);
            }
        }
        if (!needs_grouping && part.prefix.empty() && previous &&
            previous->type == PartType::FixedText && !previous->value.empty() &&
            !options.prefix.empty() &&
            last_code_point(previous->value) == first_code_point(options.prefix)) {
            needs_grouping = true;
        }
        if (needs_grouping) result += "{";
        result += escape_pattern_string(part.prefix);
        if (custom_name) append(result, {":", part.name});
        if (part.type == PartType::Regexp) {
            append(result, {"(", part.value, ")"});
        } else if (part.type == PartType::SegmentWildcard && !custom_name) {
            append(result, {"(", segment_wildcard_regexp(options), ")"});
        } else if (part.type == PartType::FullWildcard) {
            if (!custom_name && (!previous || previous->type == PartType::FixedText ||
                                 previous->modifier != PartModifier::None || needs_grouping ||
                                 !part.prefix.empty())) {
                result += "*";
            } else {
                append(result, {"(", kFullWildcardRegexp, ")"});
            }
        }
        if (part.type == PartType::SegmentWildcard && custom_name && !part.suffix.empty() &&
            is_identifier_part(first_code_point(part.suffix))) {
            result += "\\";
        }
        result += escape_pattern_string(part.suffix);
        if (needs_grouping) result += "}";
        result += modifier_text(part.modifier);
    }
    return result;
}

}  // namespace common::url_pattern
