/*
 * Compiles a glob pattern into a token list and matches labels against it. compile converts the
 * UTF-8 pattern to code points and emits literal, "?", bracket-set, "*" and "**" tokens, with
 * compile_set reading bracket expressions. matches runs a dynamic-programming pass over the label
 * from its end to its start. Forward and back slashes are interchangeable in literals, and both
 * mark path components for "**".
 */
#include "common/label_glob.h"

#include <algorithm>
#include <utility>

#include "common/utf.h"

namespace common {

namespace {

bool is_separator(char32_t c) {
    return c == U'/' || c == U'\\';
}

}  // namespace

bool LabelGlob::Token::accepts(char32_t c) const {
    switch (kind) {
        case Kind::kLiteral:
            // Either slash in the pattern matches either slash in the label.
            return c == literal || (is_separator(c) && is_separator(literal));
        case Kind::kSet: {
            const bool member = std::any_of(set.begin(), set.end(), [&](const Range& range) {
                return range.first <= c && c <= range.last;
            });
            // For "[!...]", membership is inverted.
            return member != negated;
        }
        default:
            // In matches, only "?" tokens reach this case, and they accept any code point,
            // including separators.
            return true;
    }
}

Result<LabelGlob::Token> LabelGlob::compile_set(std::u32string_view pattern, std::size_t& pos) {
    Token token{Token::Kind::kSet};
    // Skips the '['. On success pos is left just past the closing ']'.
    ++pos;
    if (pos < pattern.size() && pattern[pos] == U'!') {
        token.negated = true;
        ++pos;
    }
    const std::size_t first_member = pos;
    for (;;) {
        if (pos >= pattern.size()) return fail("unclosed bracket");
        // A ']' right after "[" or "[!" is a member, so "[]a]" holds ']' and 'a'.
        if (pattern[pos] == U']' && pos > first_member) break;
        const char32_t first = pattern[pos];
        // A "-" first or last in the set is a member, not a range.
        if (pos + 2 < pattern.size() && pattern[pos + 1] == U'-' && pattern[pos + 2] != U']') {
            const char32_t last = pattern[pos + 2];
            if (last < first) return fail("reversed range");
            token.set.push_back({first, last});
            pos += 3;
        } else {
            token.set.push_back({first, first});
            ++pos;
        }
    }
    ++pos;
    return token;
}

Result<LabelGlob> LabelGlob::compile(std::string_view pattern) {
    const auto malformed = [&](std::string_view reason) {
        return fail("invalid label pattern \"" + std::string(pattern) +
                    "\": " + std::string(reason));
    };
    const std::u32string chars = utf8_to_utf32(pattern);
    std::vector<Token> tokens;
    for (std::size_t pos = 0; pos < chars.size();) {
        const char32_t c = chars[pos];
        if (c == U'*' && pos + 1 < chars.size() && chars[pos + 1] == U'*') {
            const std::size_t after = pos + 2;
            const bool starts_component = pos == 0 || is_separator(chars[pos - 1]);
            const bool ends_component = after == chars.size() || is_separator(chars[after]);
            if (!starts_component || !ends_component) {
                return malformed("\"**\" must be a whole path component");
            }
            // The separator after "**" belongs to it, so that "a/**/b" also matches "a/b".
            if (after == chars.size()) {
                // A trailing "**" becomes a plain run token, which matches across separators.
                tokens.push_back({Token::Kind::kAnyRun});
                pos = after;
            } else {
                tokens.push_back({Token::Kind::kAnyComponents});
                pos = after + 1;
            }
        } else if (c == U'*') {
            // A single "*" also crosses separators, since its run accepts every code point.
            tokens.push_back({Token::Kind::kAnyRun});
            ++pos;
        } else if (c == U'?') {
            tokens.push_back({Token::Kind::kAnyCharacter});
            ++pos;
        } else if (c == U'[') {
            auto set = compile_set(chars, pos);
            // The set's error message is prefixed with the whole pattern.
            if (!set) return malformed(set.error().message);
            tokens.push_back(std::move(*set));
        } else {
            tokens.push_back({Token::Kind::kLiteral, c});
            ++pos;
        }
    }
    return LabelGlob(std::string(pattern), std::move(tokens));
}

bool LabelGlob::matches(std::string_view label) const {
    const std::u32string chars = utf8_to_utf32(label);
    const std::size_t count = tokens_.size();
    // Filled from the end of the label backwards, one row per label position: matched[t]
    // tells whether tokens t.. consume the label from that position on, and in_run[t], for a
    // "**/" token, whether its run can go on from there and end in a separator after which
    // tokens t + 1.. match. `next` is the row of the following position.
    struct Row {
        std::vector<bool> matched, in_run;
    };
    // Rows have count + 1 entries; index count stands for the empty rest of the pattern, which
    // matches only at the end of the label.
    Row next{std::vector<bool>(count + 1), std::vector<bool>(count + 1)};
    Row here = next;
    // pos runs from chars.size() down to 0; the end position has no character to consume.
    for (std::size_t pos = chars.size() + 1; pos-- > 0;) {
        const bool at_end = pos == chars.size();
        here.matched[count] = at_end;
        for (std::size_t t = count; t-- > 0;) {
            const Token& token = tokens_[t];
            switch (token.kind) {
                case Token::Kind::kAnyRun:
                    // Either "*" matches nothing here, or it eats chars[pos] and stays on the same
                    // token.
                    here.matched[t] = here.matched[t + 1] || (!at_end && next.matched[t]);
                    break;
                case Token::Kind::kAnyComponents:
                    here.in_run[t] =
                        !at_end &&
                        ((is_separator(chars[pos]) && next.matched[t + 1]) || next.in_run[t]);
                    here.matched[t] = here.matched[t + 1] || here.in_run[t];
                    break;
                default:
                    here.matched[t] = !at_end && token.accepts(chars[pos]) && next.matched[t + 1];
            }
        }
        // Every entry that is read later is rewritten each step, so the old row can be reused
        // without clearing.
        std::swap(here, next);
    }
    // After the final swap, `next` holds the row for position 0.
    return next.matched[0];
}

}  // namespace common
