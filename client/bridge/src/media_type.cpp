/*
 * Parses a media type such as "text/html; charset=utf-8" into a lower-cased type and subtype. It
 * also keeps a flag telling whether at least one valid parameter follows. parse_media_type trims
 * HTTP white space, splits at the first slash and the next semicolon, and checks both halves as
 * HTTP tokens. It then walks the parameters one at a time until the first valid one.
 * collect_quoted_string reads a quoted parameter value and advances the shared position past it.
 */
#include "media_type.h"

#include <algorithm>

#include "common/ascii_case.h"
#include "http_syntax.h"

namespace bridge {

namespace {

std::string_view trim_trailing_http_whitespace(std::string_view text) {
    while (!text.empty() && is_http_whitespace(text.back())) text.remove_suffix(1);
    return text;
}

std::string_view trim_http_whitespace(std::string_view text) {
    while (!text.empty() && is_http_whitespace(text.front())) text.remove_prefix(1);
    return trim_trailing_http_whitespace(text);
}

// The HTTP quoted-string collector with the extract-value flag set; `position` is at the quote.
std::string collect_quoted_string(std::string_view input, std::size_t& position) {
    std::string value;
    ++position;
    // An unterminated quoted string takes everything to the end of the input.
    while (position < input.size()) {
        const char c = input[position++];
        if (c == '"') break;
        if (c == '\\') {
            // A backslash as the last byte is kept as a literal backslash.
            if (position >= input.size()) {
                value += '\\';
                break;
            }
            value += input[position++];
        } else {
            value += c;
        }
    }
    return value;
}

}  // namespace

std::optional<MediaType> parse_media_type(std::string_view text) {
    const std::string_view input = trim_http_whitespace(text);
    const auto slash = input.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    // The type gets no trimming of its own, so "text /html" fails because the space belongs to the
    // type.
    const std::string_view type = input.substr(0, slash);
    if (!is_http_token(type)) return std::nullopt;

    std::size_t position = slash + 1;
    const auto subtype_end = std::min(input.find(';', position), input.size());
    // Only trailing white space goes: "application/ json" names no subtype.
    const std::string_view subtype =
        trim_trailing_http_whitespace(input.substr(position, subtype_end - position));
    if (!is_http_token(subtype)) return std::nullopt;

    MediaType media{common::ascii_lowercase(type), common::ascii_lowercase(subtype)};
    position = subtype_end;
    // Nothing after a valid parameter can undo it, so the first one ends the reading.
    while (position < input.size() && !media.has_parameters) {
        ++position;  // the ";"
        while (position < input.size() && is_http_whitespace(input[position])) ++position;
        // A name ends at ';' or '='. A parameter with no '=', as in "a;b", is skipped, and one
        // whose '=' is the last byte ends the loop.
        const auto name_end = std::min(input.find_first_of(";=", position), input.size());
        const std::string_view name = input.substr(position, name_end - position);
        position = name_end;
        if (position < input.size()) {
            if (input[position] == ';') continue;
            ++position;  // the "="
        }
        if (position >= input.size()) break;

        std::string value;
        if (input[position] == '"') {
            value = collect_quoted_string(input, position);
            // Bytes between a closing quote and the next ';' are dropped.
            position = std::min(input.find(';', position), input.size());
        } else {
            const auto value_end = std::min(input.find(';', position), input.size());
            value = std::string(trim_http_whitespace(input.substr(position, value_end - position)));
            position = value_end;
            // An empty unquoted value, as in "x=;", does not count as a parameter.
            if (value.empty()) continue;
        }
        // For "text/plain;charset=utf-8" the name is "charset" and the value "utf-8". If both pass
        // the token and field-value checks, the flag is set and the loop stops.
        media.has_parameters = is_http_token(name) && is_http_field_value(value);
    }
    return media;
}

}  // namespace bridge
