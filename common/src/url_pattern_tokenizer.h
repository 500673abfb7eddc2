#pragma once
// The URL Pattern tokenizer: splits a pattern string into tokens.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace common::url_pattern {

enum class TokenType {
    Open,           // "{"
    Close,          // "}"
    Regexp,         // "(...)", value without the parentheses
    Name,           // ":name", value without the colon
    Char,           // any other code point
    EscapedChar,    // "\x", value without the backslash
    OtherModifier,  // "?" or "+"
    Asterisk,       // "*"
    End,
    InvalidChar,  // what the lenient policy keeps of a malformed token
};

struct Token {
    TokenType type = TokenType::End;
    std::size_t index = 0;  // code point index into the input
    std::string value;      // UTF-8
};

enum class TokenizePolicy { Strict, Lenient };

// Under the strict policy a malformed token fails the whole input; under the lenient one it
// becomes an InvalidChar token and tokenizing goes on after it.
Result<std::vector<Token>> tokenize(std::u32string_view input, TokenizePolicy policy);

}  // namespace common::url_pattern
