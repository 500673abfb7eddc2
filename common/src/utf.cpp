/*
 * Converts between UTF-8, UTF-16 and UTF-32, turning each ill-formed piece of input into
 * kReplacementCharacter. next_code_point decodes one UTF-8 sequence and advances the caller's
 * position, and each UTF-8 reader here loops over it. append_utf8 does the reverse for one code
 * point.
 */
#include "common/utf.h"

namespace common {

namespace {

bool is_lead_surrogate(char32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool is_trail_surrogate(char32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace

// On an error, pos stops at the first byte that does not continue the sequence, so that byte is
// decoded afresh on the next call. For bytes E2 28, the first call returns the replacement and
// consumes only E2, and the next call returns "(".
char32_t next_code_point(std::string_view utf8, std::size_t& pos) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(utf8[i]); };
    const unsigned char first = byte(pos++);
    if (first < 0x80) return first;

    int needed = 0;
    char32_t code_point = 0;
    // The allowed range of the second byte excludes overlong forms, surrogates and values
    // above U+10FFFF, so a bad second byte ends the maximal subpart right there.
    unsigned char lower = 0x80, upper = 0xBF;
    // Lead bytes C0 and C1 could only encode overlong forms, and F5 and above exceed U+10FFFF, so
    // both fall to the error branch along with stray continuation bytes.
    if (first >= 0xC2 && first <= 0xDF) {
        needed = 1;
        code_point = first & 0x1F;
    } else if (first >= 0xE0 && first <= 0xEF) {
        needed = 2;
        code_point = first & 0x0F;
        if (first == 0xE0) lower = 0xA0;
        if (first == 0xED) upper = 0x9F;
    } else if (first >= 0xF0 && first <= 0xF4) {
        needed = 3;
        code_point = first & 0x07;
        if (first == 0xF0) lower = 0x90;
        if (first == 0xF4) upper = 0x8F;
    } else {
        return kReplacementCharacter;
    }
    for (int i = 0; i < needed; ++i) {
        if (pos >= utf8.size()) return kReplacementCharacter;
        const unsigned char next = byte(pos);
        if (next < lower || next > upper) return kReplacementCharacter;
        // Only the second byte has a narrowed range; the later continuation bytes accept the full
        // 80 to BF range.
        lower = 0x80;
        upper = 0xBF;
        code_point = (code_point << 6) | (next & 0x3F);
        ++pos;
    }
    return code_point;
}

// Does no range check. Every caller here passes a scalar value, either already checked or produced
// by next_code_point.
void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string utf16_to_utf8(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        const char32_t unit = utf16[i];
        if (is_lead_surrogate(unit) && i + 1 < utf16.size() && is_trail_surrogate(utf16[i + 1])) {
            // A valid surrogate pair combines into one code point. D83D DC00 gives 0x10000 + (0x3D
            // << 10) + 0 = 0x1F400.
            append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (utf16[i + 1] - 0xDC00));
            ++i;
        } else if (is_lead_surrogate(unit) || is_trail_surrogate(unit)) {
            append_utf8(out, kReplacementCharacter);
        } else {
            append_utf8(out, unit);
        }
    }
    return out;
}

std::u16string utf8_to_utf16(std::string_view utf8) {
    std::u16string out;
    // Each UTF-8 byte yields at most one UTF-16 unit, so the byte count is an upper bound on the
    // output size.
    out.reserve(utf8.size());
    for (std::size_t pos = 0; pos < utf8.size();) {
        const char32_t cp = next_code_point(utf8, pos);
        if (cp >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

std::u32string utf8_to_utf32(std::string_view utf8) {
    std::u32string out;
    out.reserve(utf8.size());
    for (std::size_t pos = 0; pos < utf8.size();) out += next_code_point(utf8, pos);
    return out;
}

std::string utf32_to_utf8(std::u32string_view code_points) {
    std::string out;
    out.reserve(code_points.size());
    for (const char32_t cp : code_points) {
        append_utf8(out, (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) ? kReplacementCharacter
                                                                           : cp);
    }
    return out;
}

// Well-formed UTF-8 comes out unchanged. Each ill-formed subpart becomes the three-byte encoding
// of the replacement character.
std::string utf8_sanitize(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t pos = 0; pos < bytes.size();) append_utf8(out, next_code_point(bytes, pos));
    return out;
}

}  // namespace common
