/*
 * Turns a pattern string into a list of Parts. The input is decoded to code points and tokenized
 * strictly, then PatternParser walks the tokens once. Consecutive fixed characters collect in a
 * pending buffer. The buffer is encoded through the callback and flushed as a single FixedText
 * part before any group part is added and when End is reached. Groups take their name from a name
 * token or from a running counter, and a repeated name fails the parse.
 */
#include <algorithm>

#include "common/utf.h"
#include "url_pattern_parts.h"
#include "url_pattern_tokenizer.h"

namespace common::url_pattern {

namespace {

class PatternParser {
  public:
    PatternParser(std::vector<Token> tokens, const PatternOptions& options,
                  const EncodingCallback& encode)
        : tokens_(std::move(tokens)),
          options_(options),
          encode_(encode),
          segment_wildcard_(segment_wildcard_regexp(options)) {}

    // Each iteration tries these forms in order: an optional char followed by a name, regexp or
    // wildcard (a group); a plain or escaped char (fixed text); a braced group; and otherwise the
    // End token.
    Result<std::vector<Part>> run() {
        while (index_ < tokens_.size()) {
            const Token* char_token = try_consume(TokenType::Char);
            const Token* name_token = try_consume(TokenType::Name);
            const Token* regexp_or_wildcard = try_consume_regexp_or_wildcard(name_token);
            if (name_token || regexp_or_wildcard) {
                std::string prefix = char_token ? char_token->value : "";
                // A char before a group becomes that group's prefix only if it equals the
                // configured prefix. With prefix "/", "/:id" gives a group with prefix "/", while
                // "-:id" moves "-" into fixed text.
                if (!prefix.empty() && prefix != options_.prefix) {
                    pending_fixed_value_ += prefix;
                    prefix.clear();
                }
                COMMON_TRY(add_pending_fixed_value());
                const Token* modifier = try_consume_modifier();
                COMMON_TRY(add_part(prefix, name_token, regexp_or_wildcard, "", modifier));
                continue;
            }
            // A char consumed above that was not followed by a group is reused here as fixed text.
            const Token* fixed = char_token ? char_token : try_consume(TokenType::EscapedChar);
            if (fixed) {
                pending_fixed_value_ += fixed->value;
                continue;
            }
            if (try_consume(TokenType::Open)) {
                const std::string prefix = consume_text();
                const Token* inner_name = try_consume(TokenType::Name);
                const Token* inner_regexp = try_consume_regexp_or_wildcard(inner_name);
                const std::string suffix = consume_text();
                // An opening brace must be closed right after its optional text, group and text.
                // For example, "{a:b(c)d" fails at the End token.
                if (!try_consume(TokenType::Close)) return unexpected_token();
                const Token* modifier = try_consume_modifier();
                COMMON_TRY(add_part(prefix, inner_name, inner_regexp, suffix, modifier));
                continue;
            }
            COMMON_TRY(add_pending_fixed_value());
            // Anything else, such as a stray modifier or "}", fails. Pending text is flushed first
            // so the trailing fixed text is kept when End follows.
            if (!try_consume(TokenType::End)) return unexpected_token();
        }
        return std::move(parts_);
    }

  private:
    Failure<Error> unexpected_token() const {
        return fail("invalid URL pattern: unexpected token at " +
                    std::to_string(tokens_[index_].index));
    }

    const Token* try_consume(TokenType type) {
        if (index_ >= tokens_.size() || tokens_[index_].type != type) return nullptr;
        return &tokens_[index_++];
    }

    const Token* try_consume_modifier() {
        const Token* token = try_consume(TokenType::OtherModifier);
        return token ? token : try_consume(TokenType::Asterisk);
    }

    // An asterisk counts as a wildcard only when no name precedes it, so in ":id*" the asterisk is
    // left to be read as the name's modifier.
    const Token* try_consume_regexp_or_wildcard(const Token* name_token) {
        const Token* token = try_consume(TokenType::Regexp);
        if (!token && !name_token) token = try_consume(TokenType::Asterisk);
        return token;
    }

    std::string consume_text() {
        std::string result;
        while (true) {
            const Token* token = try_consume(TokenType::Char);
            if (!token) token = try_consume(TokenType::EscapedChar);
            if (!token) return result;
            result += token->value;
        }
    }

    // Does nothing on an empty buffer. If encoding fails, the buffer is left as it was and the
    // error is passed up.
    Result<void> add_pending_fixed_value() {
        if (pending_fixed_value_.empty()) return {};
        auto encoded = encode_(pending_fixed_value_);
        if (!encoded) return Failure{encoded.error()};
        pending_fixed_value_.clear();
        parts_.push_back(
            {PartType::FixedText, std::move(*encoded), PartModifier::None, "", "", ""});
        return {};
    }

    // "?" gives Optional and "*" gives ZeroOrMore. Any other modifier token, which can only be
    // "+", gives OneOrMore.
    static PartModifier modifier_of(const Token* token) {
        if (!token) return PartModifier::None;
        if (token->value == "?") return PartModifier::Optional;
        if (token->value == "*") return PartModifier::ZeroOrMore;
        return PartModifier::OneOrMore;
    }

    Result<void> add_part(const std::string& prefix, const Token* name_token,
                          const Token* regexp_or_wildcard, const std::string& suffix,
                          const Token* modifier_token) {
        const PartModifier modifier = modifier_of(modifier_token);
        // A braced group with neither name nor expression nor modifier, such as "{abc}", merges
        // into the surrounding fixed text.
        if (!name_token && !regexp_or_wildcard && modifier == PartModifier::None) {
            pending_fixed_value_ += prefix;
            return {};
        }
        COMMON_TRY(add_pending_fixed_value());
        // Text with a modifier, such as "{abc}?", becomes a FixedText part carrying that modifier.
        // An empty "{}?" adds nothing.
        if (!name_token && !regexp_or_wildcard) {
            if (prefix.empty()) return {};
            auto encoded = encode_(prefix);
            if (!encoded) return Failure{encoded.error()};
            parts_.push_back({PartType::FixedText, std::move(*encoded), modifier, "", "", ""});
            return {};
        }
        std::string regexp_value;
        if (!regexp_or_wildcard) {
            regexp_value = segment_wildcard_;
        } else if (regexp_or_wildcard->type == TokenType::Asterisk) {
            regexp_value = kFullWildcardRegexp;
        } else {
            regexp_value = regexp_or_wildcard->value;
        }
        PartType type = PartType::Regexp;
        // An expression written out the same as the segment wildcard is stored as SegmentWildcard
        // with an empty value, and the same holds for the full wildcard.
        if (regexp_value == segment_wildcard_) {
            type = PartType::SegmentWildcard;
            regexp_value.clear();
        } else if (regexp_value == kFullWildcardRegexp) {
            type = PartType::FullWildcard;
            regexp_value.clear();
        }
        std::string name;
        if (name_token) {
            name = name_token->value;
        } else {
            // Unnamed groups are numbered from 0 in the order they appear.
            name = std::to_string(next_numeric_name_++);
        }
        // Every existing part is compared, including FixedText parts with empty names. Neither
        // generated nor token names are empty, so these never collide.
        if (std::any_of(parts_.begin(), parts_.end(),
                        [&](const Part& part) { return part.name == name; })) {
            return fail("invalid URL pattern: duplicate group name \"" + name + "\"");
        }
        auto encoded_prefix = encode_(prefix);
        if (!encoded_prefix) return Failure{encoded_prefix.error()};
        auto encoded_suffix = encode_(suffix);
        if (!encoded_suffix) return Failure{encoded_suffix.error()};
        parts_.push_back({type, std::move(regexp_value), modifier, std::move(name),
                          std::move(*encoded_prefix), std::move(*encoded_suffix)});
        return {};
    }

    std::vector<Token> tokens_;
    // Options and callback are held by reference; the parser is created and run inside a single
    // parse_pattern_string call.
    const PatternOptions& options_;
    const EncodingCallback& encode_;
    const std::string segment_wildcard_;
    std::vector<Part> parts_;
    std::string pending_fixed_value_;
    std::size_t index_ = 0;
    std::size_t next_numeric_name_ = 0;
};

}  // namespace

Result<std::vector<Part>> parse_pattern_string(std::string_view input,
                                               const PatternOptions& options,
                                               const EncodingCallback& encode) {
    auto tokens = tokenize(utf8_to_utf32(input), TokenizePolicy::Strict);
    if (!tokens) return Failure{tokens.error()};
    return PatternParser(std::move(*tokens), options, encode).run();
}

}  // namespace common::url_pattern
