#pragma once
// Globs over window and web-view labels, compiled once and matched many times.
//
// Syntax, on code points: `?` is one character; `*` any run, the empty one included; `**` is
// allowed only as a whole path component: "**/" stands for any number of leading components
// and a final "**" for any run; `[...]` is one character of a set of characters and ranges
// (`a-z`), `[!...]` one outside it, and a `]` first in the set is a member. Every other
// character is itself, except that "/" and "\" match each other. Wildcards match separators
// and a leading dot like any other character; letter case counts.

#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace common {

class LabelGlob {
  public:
    // Fails on a malformed pattern: an unclosed bracket, a reversed range, or "**" that is
    // not a whole path component.
    static Result<LabelGlob> compile(std::string_view pattern);

    // True when the whole pattern consumes the whole label. Takes time proportional to the
    // label's length times the pattern's, whatever the pattern.
    bool matches(std::string_view label) const;

    // The pattern as written.
    const std::string& text() const { return text_; }

  private:
    struct Range {
        char32_t first;
        char32_t last;
    };
    struct Token {
        enum class Kind { kLiteral, kAnyCharacter, kAnyRun, kAnyComponents, kSet };
        Kind kind;
        char32_t literal = 0;
        bool negated = false;
        std::vector<Range> set = {};
        bool accepts(char32_t c) const;
    };

    // Reads the set that starts at the "[" at `pos` and moves `pos` past its "]".
    static Result<Token> compile_set(std::u32string_view pattern, std::size_t& pos);

    LabelGlob(std::string text, std::vector<Token> tokens)
        : text_(std::move(text)), tokens_(std::move(tokens)) {}

    std::string text_;
    std::vector<Token> tokens_;
};

}  // namespace common
