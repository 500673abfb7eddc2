/*
 * Decides whether a text is exactly one JSON value by scanning it once, without building anything.
 * A Validator holds the text and a read position. run drives a loop over three states: expecting a
 * value, expecting an object member name, or after a value. It keeps the open containers as a
 * string of '{' and '[' characters instead of recursing, so nesting depth costs heap memory rather
 * than call stack. Scalars go through scalar, which picks string, word or number by the first
 * byte; strings in turn use escape, hex4 and utf8_sequence. Each helper advances position_ only
 * past what it accepted.
 */
#include "json_validation.h"

#include <array>
#include <cstdint>
#include <string>

namespace bridge {

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Bytes that stand for themselves inside a string.
constexpr std::array<bool, 256> kPlainStringBytes = [] {
    std::array<bool, 256> plain{};
    for (int byte = 0x20; byte < 0x80; ++byte) plain[byte] = byte != '"' && byte != '\\';
    return plain;
}();

class Validator {
  public:
    explicit Validator(std::string_view text) : text_(text) {}

    // Trace of [1,{"a":2}]: '[' is pushed and the state stays Value, and 1 is a scalar. ',' inside
    // '[' asks for another Value. '{' is pushed and asks for a Member, which reads "a" and ':',
    // and 2 is a scalar. '}' and ']' pop; with open empty, the result is whether the end of the
    // text was reached.
    bool run() {
        enum class Next { Value, Member, AfterValue } next = Next::Value;
        std::string open;  // the containers entered, innermost last
        skip_whitespace();
        while (true) {
            if (next == Next::Member) {
                skip_whitespace();
                if (!string() || (skip_whitespace(), !take(':'))) return false;
                skip_whitespace();
                next = Next::Value;
            }
            if (next == Next::Value) {
                if (take('{')) {
                    skip_whitespace();
                    // An empty object is complete at once and is never pushed, so open holds only
                    // containers that already have an element.
                    if (take('}')) {
                        next = Next::AfterValue;
                    } else {
                        open += '{';
                        next = Next::Member;
                        continue;
                    }
                } else if (take('[')) {
                    skip_whitespace();
                    if (!take(']')) {
                        open += '[';
                        // next stays Value, so the loop goes on to read the array's first element.
                        continue;
                    }
                } else if (!scalar()) {
                    return false;
                }
                next = Next::AfterValue;
            }
            skip_whitespace();
            // Once the outermost value is complete, anything but trailing white space fails the
            // text, for example a second value as in "1 2".
            if (open.empty()) return position_ == text_.size();
            const char closing = open.back() == '{' ? '}' : ']';
            // A comma must be followed by another member or element, so "[1,]" fails when scalar()
            // meets ']'.
            if (take(',')) {
                next = open.back() == '{' ? Next::Member : Next::Value;
                skip_whitespace();
            } else if (take(closing)) {
                open.pop_back();
            } else {
                return false;
            }
        }
    }

  private:
    bool at_end() const { return position_ >= text_.size(); }
    char peek() const { return at_end() ? '\0' : text_[position_]; }
    bool take(char c) {
        // The at_end test keeps take('\0') from succeeding at the end of the text, where peek()
        // also returns '\0'.
        if (peek() != c || at_end()) return false;
        ++position_;
        return true;
    }
    void skip_whitespace() {
        while (!at_end() && is_json_whitespace(text_[position_])) ++position_;
    }

    bool scalar() {
        switch (peek()) {
            case '"':
                return string();
            case 't':
                return word("true");
            case 'f':
                return word("false");
            case 'n':
                return word("null");
            default:
                return number();
        }
    }

    // substr clips at the end of the text, so a truncated literal such as "tru" compares unequal
    // and fails.
    bool word(std::string_view literal) {
        if (text_.substr(position_, literal.size()) != literal) return false;
        position_ += literal.size();
        return true;
    }

    bool digits() {
        const auto start = position_;
        while (is_digit(peek()) && !at_end()) ++position_;
        return position_ > start;
    }

    // An optional minus is followed by either a single 0 or a run of digits, so "01" and "-" fail.
    // A dot needs at least one digit after it, and so does an exponent; only the exponent may
    // carry a '+'.
    bool number() {
        take('-');
        if (take('0')) {
            if (is_digit(peek())) return false;
        } else if (!digits()) {
            return false;
        }
        if (take('.') && !digits()) return false;
        if (take('e') || take('E')) {
            if (!take('+')) take('-');
            if (!digits()) return false;
        }
        return true;
    }

    // The fast loop skips plain bytes. Each stop is then one of four things: the closing quote, a
    // backslash escape, a raw control byte (rejected), or the lead byte of a multi-byte UTF-8
    // sequence. Running out of text before the closing quote fails.
    bool string() {
        if (!take('"')) return false;
        while (true) {
            while (!at_end() && kPlainStringBytes[static_cast<std::uint8_t>(text_[position_])]) {
                ++position_;
            }
            if (at_end()) return false;
            const auto byte = static_cast<std::uint8_t>(text_[position_]);
            if (byte == '"') {
                ++position_;
                return true;
            }
            if (byte == '\\') {
                ++position_;
                if (!escape()) return false;
            } else if (byte < 0x20 || !utf8_sequence()) {
                return false;
            }
        }
    }

    // After the backslash.
    bool escape() {
        const char c = peek();
        if (at_end()) return false;
        ++position_;
        if (std::string_view("\"\\/bfnrt").find(c) != std::string_view::npos) return true;
        if (c != 'u') return false;
        std::uint32_t unit = 0;
        if (!hex4(unit)) return false;
        if (unit >= 0xDC00 && unit <= 0xDFFF) return false;
        if (unit < 0xD800 || unit > 0xDBFF) return true;
        std::uint32_t trail = 0;
        return take('\\') && take('u') && hex4(trail) && trail >= 0xDC00 && trail <= 0xDFFF;
    }

    // Adds into value, so callers pass it as zero; "00e9" gives 0xE9. A non-hex byte, or the end
    // of text, within the four digits fails.
    bool hex4(std::uint32_t& value) {
        for (int i = 0; i < 4; ++i) {
            const char c = peek();
            if (at_end()) return false;
            int digit = -1;
            if (is_digit(c)) digit = c - '0';
            if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
            if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
            if (digit < 0) return false;
            value = value * 16 + static_cast<std::uint32_t>(digit);
            ++position_;
        }
        return true;
    }

    // One well-formed UTF-8 sequence of two to four bytes (Unicode, table 3-7).
    bool utf8_sequence() {
        // Reads past the end as 0, which lies outside every continuation range, so a truncated
        // sequence fails without a separate length check.
        const auto byte = [&](std::size_t offset) {
            return position_ + offset < text_.size()
                       ? static_cast<std::uint8_t>(text_[position_ + offset])
                       : std::uint8_t{0};
        };
        const auto lead = byte(0);
        // Lead C0, C1 and F5 up are rejected below. The second byte's range narrows for four
        // leads: E0 needs A0..BF, ED needs 80..9F, F0 needs 90..BF and F4 needs 80..8F. The third
        // and fourth bytes always need 80..BF.
        std::uint8_t low = 0x80, high = 0xBF;
        std::size_t length = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            return false;
        }
        if (byte(1) < low || byte(1) > high) return false;
        for (std::size_t i = 2; i < length; ++i) {
            if (byte(i) < 0x80 || byte(i) > 0xBF) return false;
        }
        position_ += length;
        return true;
    }

    // The validator only views the text, so the caller's buffer must outlive run().
    std::string_view text_;
    std::size_t position_ = 0;
};

}  // namespace

// A fresh Validator per call, so no state carries from one text to the next.
bool is_one_json_value(std::string_view text) {
    return Validator(text).run();
}

}  // namespace bridge
