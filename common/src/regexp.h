#pragma once
// ECMAScript regular expressions with the "v" flag (and "i" for ASCII letters), enough for
// the expressions URL patterns generate and for the custom groups written into them.
//
// Matching backtracks in the standard's priority order, so captures are the ones ECMAScript
// reports, but it keeps its stack on the heap and remembers every (branch, position) it has
// left behind: a branch reached again at the same position can only fail again, or is an
// iteration of a loop that consumed nothing, which ECMAScript also rejects. An optional
// iteration of a counted repetition ("?", "{1,3}") checks its progress explicitly; inside
// one, whether nothing has been consumed since its start is part of the remembered state.
// The work is therefore bounded by that state count times the input length.
// Not supported (compile errors): lookarounds, backreferences, \p{...} property escapes and
// \q{...} strings in classes; case-insensitive matching folds ASCII letters only.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "code_point_set.h"
#include "common/result.h"

namespace common {

class Regexp {
  public:
    enum class Case { Sensitive, Insensitive };

    static Result<Regexp> compile(std::string_view pattern, Case letter_case = Case::Sensitive);

    // The captures of the first match in the UTF-8 input, index 0 being the whole match; a
    // group that took no part is nullopt. Captures are slices of the input; an ill-formed
    // sequence in it matches as U+FFFD. Fails only when the input is too long for the bound
    // on the matcher's memory.
    using Captures = std::vector<std::optional<std::string>>;
    Result<std::optional<Captures>> exec(std::string_view input) const;

    // Whether the input holds a match; fails like exec.
    Result<bool> test(std::string_view input) const;

    std::uint32_t capture_count() const { return capture_count_; }

  private:
    friend class RegexpCompiler;

    enum class Op : std::uint8_t {
        Char,   // `a` is the code point
        Set,    // `a` indexes `sets_`
        Split,  // try `a`, then `b`; `memo` indexes `split_marks_`
        Jump,
        Save,             // slot `a` takes the position
        ClearCaptures,    // slots `a` up to `b` lose their positions
        RequireProgress,  // fails at the position held in slot `a`
        LineStart,
        LineEnd,
        WordBoundary,
        NotWordBoundary,
        Match,
    };
    struct Instruction {
        Op op;
        std::uint32_t a = 0;
        std::uint32_t b = 0;
        std::uint32_t memo = 0;
    };

    Result<bool> search(std::string_view input, std::vector<std::size_t>& slots) const;
    bool run(std::string_view text, std::size_t start, std::vector<std::size_t>& slots,
             std::vector<std::uint64_t>& visited) const;

    std::vector<Instruction> program_;
    std::vector<CodePointSet> sets_;
    std::uint32_t capture_count_ = 0;
    std::uint32_t mark_count_ = 0;
    // For each split: the mark slots of the optional iterations around it, innermost last,
    // and the first of its rows in the visited table (one more row than marks).
    struct SplitMarks {
        std::vector<std::uint32_t> slots;
        std::uint32_t first_row = 0;
    };
    std::vector<SplitMarks> split_marks_;
    std::uint32_t visited_rows_ = 0;
};

}  // namespace common
