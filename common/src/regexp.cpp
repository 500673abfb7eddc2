/*
 * Compiles a parsed regular expression into an instruction program and runs it with a backtracking
 * matcher. RegexpCompiler walks the syntax tree and appends to the Regexp's program, set list and
 * split table; each Split records the optional-iteration marks active at that point and reserves
 * visited-table rows for them. search tries run at every code point boundary, with one visited bit
 * table kept across the starts. run keeps an explicit stack of branch and capture-restore frames.
 * The slots hold capture start and end positions first, then one progress mark per optional
 * iteration.
 */
#include "regexp.h"

#include <limits>

#include "common/utf.h"
#include "regexp_syntax.h"

namespace common {

namespace {

using regexp_syntax::Node;
using regexp_syntax::NodeKind;

// A generated URL-pattern expression is a few dozen instructions; this leaves room for
// hand-written counted repetitions while keeping the visited table small.
constexpr std::size_t kMaxProgramSize = 1 << 16;
// 64 MiB of visited bits: a one-megabyte address against a pattern of a few hundred branches.
constexpr std::size_t kMaxVisitedBits = std::size_t{1} << 29;
// Marks a slot with no recorded position.
constexpr std::size_t kUnset = std::numeric_limits<std::size_t>::max();

bool is_word_character(char32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

class RegexpCompiler {
  public:
    explicit RegexpCompiler(Regexp& regexp) : regexp_(regexp) {}

    Result<void> emit(const Node& node) {
        // Checked at every node, so oversized output stops soon after it passes the limit.
        if (regexp_.program_.size() > kMaxProgramSize) return fail("regular expression too large");
        switch (node.kind) {
            case NodeKind::Set:
                if (node.set.is_single()) {
                    // A one-member set becomes a plain Char compare.
                    add(Regexp::Op::Char, node.set.first());
                } else {
                    add(Regexp::Op::Set, static_cast<std::uint32_t>(regexp_.sets_.size()));
                    regexp_.sets_.push_back(node.set);
                }
                return {};
            case NodeKind::Sequence:
                for (const auto& child : node.children) COMMON_TRY(emit(*child));
                return {};
            case NodeKind::Alternation:
                return emit_alternation(node);
            case NodeKind::Group:
                // Non-capturing groups have capture 0 and emit no Save; group n writes slots 2n
                // and 2n + 1.
                if (node.capture > 0) add(Regexp::Op::Save, 2 * node.capture);
                COMMON_TRY(emit(*node.children[0]));
                if (node.capture > 0) add(Regexp::Op::Save, 2 * node.capture + 1);
                return {};
            case NodeKind::Repeat:
                return emit_repeat(node);
            case NodeKind::LineStart:
                add(Regexp::Op::LineStart);
                return {};
            case NodeKind::LineEnd:
                add(Regexp::Op::LineEnd);
                return {};
            case NodeKind::WordBoundary:
                add(Regexp::Op::WordBoundary);
                return {};
            case NodeKind::NotWordBoundary:
                add(Regexp::Op::NotWordBoundary);
                return {};
        }
        return {};
    }

    void finish() { add(Regexp::Op::Match); }

  private:
    std::uint32_t here() const { return static_cast<std::uint32_t>(regexp_.program_.size()); }

    std::uint32_t add(Regexp::Op op, std::uint32_t a = 0, std::uint32_t b = 0) {
        Regexp::Instruction instruction{op, a, b, 0};
        if (op == Regexp::Op::Split) {
            instruction.memo = static_cast<std::uint32_t>(regexp_.split_marks_.size());
            // Each split's rows start at the running total, one per active mark plus one, so no
            // two splits share rows.
            regexp_.split_marks_.push_back({active_marks_, regexp_.visited_rows_});
            regexp_.visited_rows_ += static_cast<std::uint32_t>(active_marks_.size()) + 1;
        }
        regexp_.program_.push_back(instruction);
        return here() - 1;
    }

    Result<void> emit_alternation(const Node& node) {
        std::vector<std::uint32_t> jumps_to_end;
        for (std::size_t i = 0; i < node.children.size(); ++i) {
            const bool last = i + 1 == node.children.size();
            // Every alternative except the last starts with a split that enters it first and
            // otherwise goes to the next alternative, patched below. For example, a|b|c becomes
            // split, a, jump, split, b, jump, c.
            const std::uint32_t split = last ? 0 : add(Regexp::Op::Split, here() + 1);
            COMMON_TRY(emit(*node.children[i]));
            if (!last) {
                jumps_to_end.push_back(add(Regexp::Op::Jump));
                regexp_.program_[split].b = here();
            }
        }
        // Every jump goes to the first instruction after the whole alternation.
        for (std::uint32_t jump : jumps_to_end) regexp_.program_[jump].a = here();
        return {};
    }

    enum class Iteration { Required, Optional };

    // An optional iteration that consumes nothing fails, as in ECMAScript; the loop of an
    // unbounded repetition needs no check, since returning to its split at the same
    // position already fails.
    Result<void> emit_iteration(const Node& node, Iteration iteration) {
        std::uint32_t mark = 0;
        if (iteration == Iteration::Optional) {
            // The mark saves the position where this iteration started.
            mark = mark_slot(regexp_.mark_count_++);
            add(Regexp::Op::Save, mark);
            active_marks_.push_back(mark);
        }
        if (node.end_inner_capture > node.first_inner_capture) {
            // Captures inside the body are reset each pass, so a pass that skips a group leaves
            // that group unset.
            add(Regexp::Op::ClearCaptures, 2 * node.first_inner_capture,
                2 * node.end_inner_capture);
        }
        COMMON_TRY(emit(*node.children[0]));
        if (iteration == Iteration::Optional) {
            active_marks_.pop_back();
            // Checked after the body, against the saved mark.
            add(Regexp::Op::RequireProgress, mark);
        }
        return {};
    }

    // Mark slots follow the capture slots.
    std::uint32_t mark_slot(std::uint32_t mark) const {
        // The captures take slots 0 to 2 * capture_count + 1. For example, with two groups mark 0
        // is slot 6.
        return 2 * (regexp_.capture_count_ + 1) + mark;
    }

    // A split that enters the body when taken first (greedy) or second (lazy); the exit
    // target is patched in later.
    std::uint32_t add_loop_split(bool greedy) {
        const std::uint32_t split = add(Regexp::Op::Split);
        (greedy ? regexp_.program_[split].a : regexp_.program_[split].b) = here();
        return split;
    }
    void patch_exit(std::uint32_t split, bool greedy) {
        (greedy ? regexp_.program_[split].b : regexp_.program_[split].a) = here();
    }

    Result<void> emit_repeat(const Node& node) {
        // The minimum count is unrolled into plain copies of the body. For example, x{2,4} emits
        // two plain copies, then two optional copies each guarded by a split.
        for (std::uint32_t i = 0; i < node.min; ++i) {
            COMMON_TRY(emit_iteration(node, Iteration::Required));
            if (regexp_.program_.size() > kMaxProgramSize) {
                return fail("regular expression too large");
            }
        }
        if (node.max == regexp_syntax::kUnbounded) {
            const std::uint32_t split = add_loop_split(node.greedy);
            COMMON_TRY(emit_iteration(node, Iteration::Required));
            // Jumps back to the split; the visited table stops a second arrival at the same
            // position.
            add(Regexp::Op::Jump, split);
            patch_exit(split, node.greedy);
            return {};
        }
        std::vector<std::uint32_t> splits;
        for (std::uint32_t i = node.min; i < node.max; ++i) {
            splits.push_back(add_loop_split(node.greedy));
            COMMON_TRY(emit_iteration(node, Iteration::Optional));
            if (regexp_.program_.size() > kMaxProgramSize) {
                return fail("regular expression too large");
            }
        }
        // All exits point past the last copy, so skipping any optional copy ends the repetition.
        for (std::uint32_t split : splits) patch_exit(split, node.greedy);
        return {};
    }

    Regexp& regexp_;
    std::vector<std::uint32_t> active_marks_;
};

Result<Regexp> Regexp::compile(std::string_view pattern, Case letter_case) {
    auto syntax = regexp_syntax::parse(utf8_to_utf32(pattern), letter_case == Case::Insensitive);
    if (!syntax) return Failure{syntax.error()};
    Regexp regexp;
    regexp.capture_count_ = syntax->capture_count;
    RegexpCompiler compiler(regexp);
    COMMON_TRY(compiler.emit(*syntax->root));
    compiler.finish();
    return regexp;
}

Result<bool> Regexp::search(std::string_view input, std::vector<std::size_t>& slots) const {
    // Positions are byte offsets into the UTF-8 text, always at code point boundaries.
    const std::size_t positions = input.size() + 1;
    // Caps the visited table at kMaxVisitedBits; dividing instead of multiplying avoids overflow.
    if (visited_rows_ > 0 && positions > kMaxVisitedBits / visited_rows_) {
        return fail("input too long for the regular expression matcher");
    }
    // One bit per row and position, rounded up to 64-bit words.
    std::vector<std::uint64_t> visited((visited_rows_ * positions + 63) / 64);
    slots.assign(2 * (capture_count_ + 1) + mark_count_, kUnset);
    // Start positions include input.size(), so an empty match at the end can be found.
    for (std::size_t start = 0;; next_code_point(input, start)) {
        if (run(input, start, slots, visited)) return true;
        if (start == input.size()) return false;
    }
}

Result<bool> Regexp::test(std::string_view input) const {
    std::vector<std::size_t> slots;
    return search(input, slots);
}

Result<std::optional<Regexp::Captures>> Regexp::exec(std::string_view input) const {
    std::vector<std::size_t> slots;
    auto found = search(input, slots);
    if (!found) return Failure{found.error()};
    if (!*found) return std::optional<Captures>();
    Captures captures;
    for (std::size_t group = 0; group <= capture_count_; ++group) {
        const std::size_t begin = slots[2 * group];
        const std::size_t end = slots[2 * group + 1];
        // A group that took no part in the match gets a default-constructed entry.
        if (begin == kUnset || end == kUnset) {
            captures.emplace_back();
        } else {
            captures.emplace_back(std::string(input.substr(begin, end - begin)));
        }
    }
    return std::optional<Captures>(std::move(captures));
}

bool Regexp::run(std::string_view text, std::size_t start, std::vector<std::size_t>& slots,
                 std::vector<std::uint64_t>& visited) const {
    // A frame either resumes a branch (`slot` is kBranch) or restores a capture slot.
    constexpr std::uint32_t kBranch = std::numeric_limits<std::uint32_t>::max();
    struct Frame {
        std::uint32_t pc;
        std::uint32_t slot;
        std::size_t position;
    };
    std::vector<Frame> stack;
    const std::size_t positions = text.size() + 1;
    // Word characters are ASCII, and no byte of a multi-byte sequence is ASCII.
    auto word_at = [&](std::size_t i) {
        return i < text.size() && is_word_character(static_cast<unsigned char>(text[i]));
    };

    std::uint32_t pc = 0;
    std::size_t pos = start;
    while (true) {
        const Instruction& instruction = program_[pc];
        bool ok = true;
        switch (instruction.op) {
            case Op::Char:
                // next_code_point advances pos even when the compare fails; backtracking restores
                // pos from the branch frame.
                ok = pos < text.size() && next_code_point(text, pos) == instruction.a;
                ++pc;
                break;
            case Op::Set:
                ok = pos < text.size() && sets_[instruction.a].contains(next_code_point(text, pos));
                ++pc;
                break;
            case Op::Split: {
                // Inside optional iterations the future also depends on how many of them
                // (counted from the innermost out) have consumed nothing yet.
                const SplitMarks& marks = split_marks_[instruction.memo];
                // Counts marks still equal to pos, from the innermost out and stopping at the
                // first that differs. The count picks one of the split's rows; for example, two
                // active marks allow rows first_row to first_row + 2.
                std::size_t row = marks.first_row;
                for (auto slot = marks.slots.rbegin(); slot != marks.slots.rend(); ++slot) {
                    if (slots[*slot] != pos) break;
                    ++row;
                }
                const std::size_t bit = row * positions + pos;
                std::uint64_t& word = visited[bit / 64];
                const std::uint64_t mask = std::uint64_t{1} << (bit % 64);
                // A state seen before either failed already or lies on the current path without
                // progress, so it is pruned.
                ok = (word & mask) == 0;
                if (!ok) break;
                word |= mask;
                // The second branch is saved so it can resume later at this position.
                stack.push_back({instruction.b, kBranch, pos});
                pc = instruction.a;
                break;
            }
            case Op::Jump:
                pc = instruction.a;
                break;
            case Op::Save:
                // Pushes the old value so that backtracking can restore it.
                stack.push_back({0, instruction.a, slots[instruction.a]});
                slots[instruction.a] = pos;
                ++pc;
                break;
            case Op::ClearCaptures:
                for (std::uint32_t slot = instruction.a; slot < instruction.b; ++slot) {
                    // Unset slots need no restore frame.
                    if (slots[slot] == kUnset) continue;
                    stack.push_back({0, slot, slots[slot]});
                    slots[slot] = kUnset;
                }
                ++pc;
                break;
            case Op::RequireProgress:
                // Fails when the optional iteration consumed nothing, since its mark still equals
                // pos.
                ok = pos != slots[instruction.a], ++pc;
                break;
            case Op::LineStart:
                // Both anchors test only position 0 and the end of the text.
                ok = pos == 0, ++pc;
                break;
            case Op::LineEnd:
                ok = pos == text.size(), ++pc;
                break;
            case Op::WordBoundary:
            case Op::NotWordBoundary: {
                const bool boundary = (pos > 0 && word_at(pos - 1)) != word_at(pos);
                ok = boundary == (instruction.op == Op::WordBoundary);
                ++pc;
                break;
            }
            case Op::Match:
                // The matched range is always written to slots 0 and 1.
                slots[0] = start;
                slots[1] = pos;
                return true;
        }
        if (ok) continue;
        // Backtrack: undo capture changes down to the most recent branch and resume there.
        while (true) {
            if (stack.empty()) return false;
            const Frame frame = stack.back();
            stack.pop_back();
            // Restore frames are undone until a branch frame is reached, which returns every slot
            // to its value when that branch was taken.
            if (frame.slot != kBranch) {
                slots[frame.slot] = frame.position;
                continue;
            }
            pc = frame.pc;
            pos = frame.position;
            break;
        }
    }
}

}  // namespace common
