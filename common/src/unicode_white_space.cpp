/*
 * Tests code points for the white-space flag and trims such code points from both ends of UTF-8
 * text, returning a view into the same text.
 */
#include "common/unicode_white_space.h"

#include "common/utf.h"
#include "unicode_properties.h"

namespace common {

bool is_white_space(char32_t code_point) {
    return (unicode::properties_of(code_point).flags & unicode::kWhiteSpace) != 0;
}

std::string_view trim_white_space(std::string_view utf8) {
    // begin stays at size until the first non-white code point is met, so empty or all-white input
    // leaves begin >= end and yields an empty view.
    std::size_t begin = utf8.size();
    std::size_t end = 0;
    for (std::size_t pos = 0; pos < utf8.size();) {
        const std::size_t start = pos;
        if (is_white_space(next_code_point(utf8, pos))) continue;
        if (begin == utf8.size()) begin = start;
        end = pos;
    }
    return begin < end ? utf8.substr(begin, end - begin) : std::string_view{};
}

}  // namespace common
