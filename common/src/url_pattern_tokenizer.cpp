/*
 * Splits a code-point string into tokens, scanning left to right with one token per loop
 * iteration. Single characters map directly to tokens. A colon starts a name, scanned by name(),
 * and an opening parenthesis starts an expression, scanned by regexp(). Each token records the
 * code-point index where it began and its value re-encoded as UTF-8, and an End token always
 * closes the list. Malformed input fails the whole call under the strict policy, or becomes an
 * InvalidChar token under the lenient one.
 */
#include "url_pattern_tokenizer.h"

#include "common/utf.h"
#include "unicode_identifier.h"

namespace common::url_pattern {

namespace {

bool is_ascii(char32_t c) {
    return c < 0x80;
}

class Tokenizer {
  public:
    Tokenizer(std::u32string_view input, TokenizePolicy policy) : input_(input), policy_(policy) {}

    Result<std::vector<Token>> run() {
        while (index_ < input_.size()) {
            const char32_t c = input_[index_];
            switch (c) {
                case '*':
                    // The arguments are: the index to continue from, where the value starts, and
                    // its length in code points.
                    add(TokenType::Asterisk, index_ + 1, index_, 1);
                    break;
                case '+':
                case '?':
                    add(TokenType::OtherModifier, index_ + 1, index_, 1);
                    break;
                case '\\':
                    // A backslash at the very end has nothing to escape.
                    if (index_ + 1 == input_.size()) {
                        COMMON_TRY(error(index_ + 1, index_));
                    } else {
                        add(TokenType::EscapedChar, index_ + 2, index_ + 1, 1);
                    }
                    break;
                case '{':
                    add(TokenType::Open, index_ + 1, index_, 1);
                    break;
                case '}':
                    add(TokenType::Close, index_ + 1, index_, 1);
                    break;
                case ':':
                    COMMON_TRY(name());
                    break;
                case '(':
                    COMMON_TRY(regexp());
                    break;
                default:
                    add(TokenType::Char, index_ + 1, index_, 1);
                    break;
            }
        }
        add(TokenType::End, index_, index_, 0);
        return std::move(tokens_);
    }

  private:
    void add(TokenType type, std::size_t next, std::size_t value_position, std::size_t length) {
        // index_ still holds the token's start here; it is advanced only after the token is
        // recorded.
        tokens_.push_back({type, index_, utf32_to_utf8(input_.substr(value_position, length))});
        index_ = next;
    }

    Result<void> error(std::size_t next, std::size_t value_position) {
        if (policy_ == TokenizePolicy::Strict) {
            return fail("invalid URL pattern: malformed token at " + std::to_string(index_));
        }
        // The InvalidChar token spans value_position up to next. For a bad name or expression that
        // covers just the ":" or "(", and scanning resumes right after it.
        add(TokenType::InvalidChar, next, value_position, next - value_position);
        return {};
    }

    Result<void> name() {
        const std::size_t start = index_ + 1;
        std::size_t position = start;
        while (position < input_.size()) {
            const char32_t c = input_[position];
            const bool valid = position == start ? is_identifier_start(c) : is_identifier_part(c);
            if (!valid) break;
            ++position;
        }
        // A colon not followed by an identifier start, as in ":1", is malformed.
        if (position == start) return error(start, index_);
        add(TokenType::Name, position, start, position - start);
        return {};
    }

    // Tracks parenthesis depth until the group that opened at index_ closes. A backslash skips
    // itself and the next code point, so "\)" does not close the group. Every nested group must
    // begin "(?", which keeps it non-capturing.
    Result<void> regexp() {
        const std::size_t start = index_ + 1;
        std::size_t position = start;
        std::size_t depth = 1;
        while (position < input_.size()) {
            const char32_t c = input_[position];
            // Custom expressions are ASCII, never start with "?" and hold no capturing groups.
            if (!is_ascii(c) || (position == start && c == '?')) return error(start, index_);
            if (c == '\\') {
                if (position + 1 == input_.size() || !is_ascii(input_[position + 1])) {
                    return error(start, index_);
                }
                position += 2;
                continue;
            }
            if (c == ')') {
                if (--depth == 0) {
                    ++position;
                    break;
                }
            } else if (c == '(') {
                ++depth;
                if (position + 1 == input_.size() || input_[position + 1] != '?') {
                    return error(start, index_);
                }
            }
            ++position;
        }
        // Reaching the end of input with depth still above zero means the group was never closed.
        if (depth != 0) return error(start, index_);
        // position is just past the closing parenthesis, so neither parenthesis is counted. For
        // "(ab)", start is 1, position is 4 and length is 2.
        const std::size_t length = position - start - 1;
        if (length == 0) return error(start, index_);
        add(TokenType::Regexp, position, start, length);
        return {};
    }

    std::u32string_view input_;
    TokenizePolicy policy_;
    std::size_t index_ = 0;
    std::vector<Token> tokens_;
};

}  // namespace

Result<std::vector<Token>> tokenize(std::u32string_view input, TokenizePolicy policy) {
    return Tokenizer(input, policy).run();
}

}  // namespace common::url_pattern
