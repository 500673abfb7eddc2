// The constructor-string parser: splits "protocol://user:pass@host:port/path?search#hash"
// pattern text into components, following the tokens so that pattern syntax is kept whole.

#include "common/url_pattern.h"
#include "common/utf.h"
#include "url_pattern_canonicalize.h"
#include "url_pattern_component.h"
#include "url_pattern_tokenizer.h"

namespace common {

namespace {

using url_pattern::Token;
using url_pattern::TokenType;

enum class State {
    Init,
    Protocol,
    Authority,
    Username,
    Password,
    Hostname,
    Port,
    Pathname,
    Search,
    Hash,
    Done,
};

class ConstructorStringParser {
  public:
    ConstructorStringParser(std::u32string input, std::vector<Token> tokens)
        : input_(std::move(input)), tokens_(std::move(tokens)) {}

    Result<UrlPatternInit> run() {
        while (token_index_ < tokens_.size()) {
            token_increment_ = 1;
            if (tokens_[token_index_].type == TokenType::End) {
                if (state_ == State::Init) {
                    rewind();
                    if (is_hash_prefix()) {
                        change_state(State::Hash, 1);
                    } else if (is_search_prefix()) {
                        change_state(State::Search, 1);
                    } else {
                        change_state(State::Pathname, 0);
                    }
                    token_index_ += token_increment_;
                    continue;
                }
                if (state_ == State::Authority) {
                    rewind_and_set_state(State::Hostname);
                    token_index_ += token_increment_;
                    continue;
                }
                change_state(State::Done, 0);
                break;
            }
            if (is_type(TokenType::Open)) {
                ++group_depth_;
                token_index_ += token_increment_;
                continue;
            }
            if (group_depth_ > 0) {
                if (!is_type(TokenType::Close)) {
                    token_index_ += token_increment_;
                    continue;
                }
                --group_depth_;
            }
            COMMON_TRY(step());
            token_index_ += token_increment_;
        }
        if (result_.hostname && !result_.port) result_.port = "";
        return std::move(result_);
    }

  private:
    Result<void> step() {
        switch (state_) {
            case State::Init:
                if (is_char(token_index_, ":")) rewind_and_set_state(State::Protocol);
                break;
            case State::Protocol:
                if (is_char(token_index_, ":")) {
                    COMMON_TRY(compute_protocol_matches_special_scheme());
                    State next = State::Pathname;
                    std::size_t skip = 1;
                    if (is_char(token_index_ + 1, "/") && is_char(token_index_ + 2, "/")) {
                        next = State::Authority;
                        skip = 3;
                    } else if (protocol_matches_special_scheme_) {
                        next = State::Authority;
                    }
                    change_state(next, skip);
                }
                break;
            case State::Authority:
                if (is_char(token_index_, "@")) {
                    rewind_and_set_state(State::Username);
                } else if (is_char(token_index_, "/") || is_search_prefix() || is_hash_prefix()) {
                    rewind_and_set_state(State::Hostname);
                }
                break;
            case State::Username:
                if (is_char(token_index_, ":")) {
                    change_state(State::Password, 1);
                } else if (is_char(token_index_, "@")) {
                    change_state(State::Hostname, 1);
                }
                break;
            case State::Password:
                if (is_char(token_index_, "@")) change_state(State::Hostname, 1);
                break;
            case State::Hostname:
                if (is_char(token_index_, "[")) {
                    ++ipv6_bracket_depth_;
                } else if (is_char(token_index_, "]")) {
                    if (ipv6_bracket_depth_ > 0) --ipv6_bracket_depth_;
                } else if (is_char(token_index_, ":") && ipv6_bracket_depth_ == 0) {
                    change_state(State::Port, 1);
                } else if (is_char(token_index_, "/")) {
                    change_state(State::Pathname, 0);
                } else if (is_search_prefix()) {
                    change_state(State::Search, 1);
                } else if (is_hash_prefix()) {
                    change_state(State::Hash, 1);
                }
                break;
            case State::Port:
                if (is_char(token_index_, "/")) {
                    change_state(State::Pathname, 0);
                } else if (is_search_prefix()) {
                    change_state(State::Search, 1);
                } else if (is_hash_prefix()) {
                    change_state(State::Hash, 1);
                }
                break;
            case State::Pathname:
                if (is_search_prefix()) {
                    change_state(State::Search, 1);
                } else if (is_hash_prefix()) {
                    change_state(State::Hash, 1);
                }
                break;
            case State::Search:
                if (is_hash_prefix()) change_state(State::Hash, 1);
                break;
            case State::Hash:
            case State::Done:
                break;
        }
        return {};
    }

    const Token& safe_token(std::size_t index) const {
        return index < tokens_.size() ? tokens_[index] : tokens_.back();
    }
    bool is_type(TokenType type) const { return tokens_[token_index_].type == type; }

    // A pattern character that is plain text here, not pattern syntax.
    bool is_char(std::size_t index, std::string_view value) const {
        const Token& token = safe_token(index);
        return token.value == value &&
               (token.type == TokenType::Char || token.type == TokenType::EscapedChar ||
                token.type == TokenType::InvalidChar);
    }

    bool is_hash_prefix() const { return is_char(token_index_, "#"); }

    // "?" starts the search unless it is the modifier of what precedes it.
    bool is_search_prefix() const {
        if (is_char(token_index_, "?")) return true;
        if (tokens_[token_index_].value != "?") return false;
        if (token_index_ == 0) return true;
        const TokenType previous = safe_token(token_index_ - 1).type;
        return previous != TokenType::Name && previous != TokenType::Regexp &&
               previous != TokenType::Close && previous != TokenType::Asterisk;
    }

    void rewind() {
        token_index_ = component_start_;
        token_increment_ = 0;
    }
    void rewind_and_set_state(State state) {
        rewind();
        state_ = state;
    }

    std::string component_string() const {
        const std::size_t begin = safe_token(component_start_).index;
        const std::size_t end = tokens_[token_index_].index;
        return utf32_to_utf8(std::u32string_view(input_).substr(begin, end - begin));
    }

    std::optional<std::string>* field(State state) {
        switch (state) {
            case State::Protocol:
                return &result_.protocol;
            case State::Username:
                return &result_.username;
            case State::Password:
                return &result_.password;
            case State::Hostname:
                return &result_.hostname;
            case State::Port:
                return &result_.port;
            case State::Pathname:
                return &result_.pathname;
            case State::Search:
                return &result_.search;
            case State::Hash:
                return &result_.hash;
            default:
                return nullptr;
        }
    }

    void change_state(State next, std::size_t skip) {
        if (auto* current = field(state_)) *current = component_string();
        if (state_ != State::Init && next != State::Done) {
            const bool before_host = state_ == State::Protocol || state_ == State::Authority ||
                                     state_ == State::Username || state_ == State::Password;
            const bool before_path =
                before_host || state_ == State::Hostname || state_ == State::Port;
            if (before_host &&
                (next == State::Port || next == State::Pathname || next == State::Search ||
                 next == State::Hash) &&
                !result_.hostname) {
                result_.hostname = "";
            }
            if (before_path && (next == State::Search || next == State::Hash) &&
                !result_.pathname) {
                result_.pathname = protocol_matches_special_scheme_ ? "/" : "";
            }
            if ((before_path || state_ == State::Pathname) && next == State::Hash &&
                !result_.search) {
                result_.search = "";
            }
        }
        state_ = next;
        token_index_ += skip;
        component_start_ = token_index_;
        token_increment_ = 0;
    }

    Result<void> compute_protocol_matches_special_scheme() {
        auto component = url_pattern::compile_component(
            component_string(), url_pattern::canonicalize_protocol, url_pattern::PatternOptions{});
        if (!component) return Failure{component.error()};
        protocol_matches_special_scheme_ = component->matches_special_scheme();
        return {};
    }

    std::u32string input_;
    std::vector<Token> tokens_;
    UrlPatternInit result_;
    std::size_t component_start_ = 0;
    std::size_t token_index_ = 0;
    std::size_t token_increment_ = 1;
    std::size_t group_depth_ = 0;
    std::size_t ipv6_bracket_depth_ = 0;
    bool protocol_matches_special_scheme_ = false;
    State state_ = State::Init;
};

}  // namespace

Result<UrlPatternInit> parse_constructor_string(std::string_view input) {
    std::u32string code_points = utf8_to_utf32(input);
    auto tokens = url_pattern::tokenize(code_points, url_pattern::TokenizePolicy::Lenient);
    if (!tokens) return Failure{tokens.error()};
    return ConstructorStringParser(std::move(code_points), std::move(*tokens)).run();
}

}  // namespace common
