#include "common/unicode_case.h"

#include "common/utf.h"
#include "unicode_properties.h"

namespace common {

namespace {

constexpr char32_t kCapitalSigma = U'\u03A3';
constexpr char32_t kSmallSigma = U'\u03C3';
constexpr char32_t kFinalSigma = U'\u03C2';

bool has(const unicode::CharacterProperties& properties, unicode::CharacterFlag flag) {
    return (properties.flags & flag) != 0;
}

// Whether the first character from `pos` on that is not case-ignorable is cased.
bool cased_follows(std::string_view utf8, std::size_t pos) {
    while (pos < utf8.size()) {
        const auto& properties = unicode::properties_of(next_code_point(utf8, pos));
        if (!has(properties, unicode::kCaseIgnorable)) return has(properties, unicode::kCased);
    }
    return false;
}

}  // namespace

std::string to_lower_case(std::string_view utf8) {
    std::string lower;
    lower.reserve(utf8.size());
    // Whether the last character before this one that is not case-ignorable was cased.
    bool cased_precedes = false;
    for (std::size_t pos = 0; pos < utf8.size();) {
        const char32_t code_point = next_code_point(utf8, pos);
        const auto& properties = unicode::properties_of(code_point);
        if (code_point == kCapitalSigma) {
            const bool final = cased_precedes && !cased_follows(utf8, pos);
            append_utf8(lower, final ? kFinalSigma : kSmallSigma);
        } else if (has(properties, unicode::kLowerExpands)) {
            for (const char32_t c : unicode::lower_expansion(code_point)) append_utf8(lower, c);
        } else {
            append_utf8(lower, static_cast<char32_t>(static_cast<std::int32_t>(code_point) +
                                                     properties.lower_delta));
        }
        if (!has(properties, unicode::kCaseIgnorable)) {
            cased_precedes = has(properties, unicode::kCased);
        }
    }
    return lower;
}

}  // namespace common
