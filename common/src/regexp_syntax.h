#pragma once
// The syntax tree of an ECMAScript regular expression with the "v" flag, and its parser.

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "code_point_set.h"
#include "common/result.h"

namespace common::regexp_syntax {

enum class NodeKind {
    Set,  // one code point of `set`
    Sequence,
    Alternation,
    Group,   // capturing when `capture` > 0
    Repeat,  // `children[0]` between `min` and `max` times
    LineStart,
    LineEnd,
    WordBoundary,
    NotWordBoundary,
};

inline constexpr std::uint32_t kUnbounded = UINT32_MAX;

struct Node {
    NodeKind kind = NodeKind::Sequence;
    CodePointSet set;
    std::vector<std::unique_ptr<Node>> children;
    std::uint32_t capture = 0;
    std::uint32_t min = 0;
    std::uint32_t max = 0;
    bool greedy = true;
    // Captures inside a Repeat's body, cleared at the start of every iteration.
    std::uint32_t first_inner_capture = 0;
    std::uint32_t end_inner_capture = 0;
};

struct Syntax {
    std::unique_ptr<Node> root;
    std::uint32_t capture_count = 0;  // without the whole match
};

// Lookarounds, backreferences, property escapes and string literals in classes are refused
// as unsupported; everything else the "v" flag rejects is refused as invalid.
Result<Syntax> parse(std::u32string_view pattern, bool ignore_case);

}  // namespace common::regexp_syntax
