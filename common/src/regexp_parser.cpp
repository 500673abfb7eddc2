#include <optional>
#include <string>

#include "regexp_syntax.h"
#include "unicode_identifier.h"

namespace common::regexp_syntax {

namespace {

// Deep enough for any pattern written by hand; bounds the parser's recursion.
constexpr int kMaxNesting = 128;

bool is_syntax_character(char32_t c) {
    return std::u32string_view(U"^$\\.*+?()[]{}|").find(c) != std::u32string_view::npos;
}

bool is_class_set_syntax_character(char32_t c) {
    return std::u32string_view(U"()[]{}/-\\|").find(c) != std::u32string_view::npos;
}

bool is_class_set_reserved_double_punctuator(char32_t c) {
    return std::u32string_view(U"&!#$%*+,.:;<=>?@^`~").find(c) != std::u32string_view::npos;
}

bool is_class_set_reserved_punctuator(char32_t c) {
    return std::u32string_view(U"&-!#%,:;<=>@`~").find(c) != std::u32string_view::npos;
}

int hex_value(char32_t c) {
    if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
    return -1;
}

bool is_ascii_letter(char32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

CodePointSet digits() {
    return CodePointSet::range('0', '9');
}

CodePointSet word_characters() {
    CodePointSet set = CodePointSet::range('a', 'z');
    set.add(CodePointSet::range('A', 'Z'));
    set.add(digits());
    set.add(CodePointSet::of('_'));
    return set;
}

CodePointSet white_space() {
    CodePointSet set = CodePointSet::range(0x09, 0x0D);
    for (char32_t c : {0x20, 0xA0, 0x1680, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000, 0xFEFF}) {
        set.add(CodePointSet::of(c));
    }
    set.add(CodePointSet::range(0x2000, 0x200A));
    return set;
}

CodePointSet line_terminators() {
    CodePointSet set = CodePointSet::of('\n');
    set.add(CodePointSet::of('\r'));
    set.add(CodePointSet::range(0x2028, 0x2029));
    return set;
}

std::unique_ptr<Node> make(NodeKind kind) {
    auto node = std::make_unique<Node>();
    node->kind = kind;
    return node;
}

class Parser {
  public:
    Parser(std::u32string_view pattern, bool ignore_case)
        : pattern_(pattern), ignore_case_(ignore_case) {}

    Result<Syntax> run() {
        auto root = disjunction(0);
        if (!root) return Failure{root.error()};
        if (!at_end()) return invalid(peek() == ')' ? "unmatched ')'" : "unexpected character");
        return Syntax{std::move(*root), capture_count_};
    }

  private:
    using NodeResult = Result<std::unique_ptr<Node>>;

    static Failure<Error> invalid(std::string_view reason) {
        return fail("invalid regular expression: " + std::string(reason));
    }
    static Failure<Error> unsupported(std::string_view feature) {
        return fail("unsupported regular expression feature: " + std::string(feature));
    }

    bool at_end() const { return pos_ >= pattern_.size(); }
    char32_t peek(std::size_t ahead = 0) const {
        return pos_ + ahead < pattern_.size() ? pattern_[pos_ + ahead] : U'\0';
    }
    bool has(std::size_t count) const { return pos_ + count <= pattern_.size(); }
    bool consume(char32_t c) {
        if (at_end() || peek() != c) return false;
        ++pos_;
        return true;
    }

    std::unique_ptr<Node> literal(char32_t c) const {
        auto node = make(NodeKind::Set);
        node->set = CodePointSet::of(c);
        if (ignore_case_) node->set = node->set.with_ascii_case_variants();
        return node;
    }

    NodeResult disjunction(int depth) {
        if (depth > kMaxNesting) return invalid("nested too deeply");
        auto first = alternative(depth);
        if (!first) return first;
        if (at_end() || peek() != '|') return first;
        auto node = make(NodeKind::Alternation);
        node->children.push_back(std::move(*first));
        while (consume('|')) {
            auto next = alternative(depth);
            if (!next) return next;
            node->children.push_back(std::move(*next));
        }
        return node;
    }

    NodeResult alternative(int depth) {
        auto node = make(NodeKind::Sequence);
        while (!at_end() && peek() != '|' && peek() != ')') {
            auto term_result = term(depth);
            if (!term_result) return term_result;
            node->children.push_back(std::move(*term_result));
        }
        return node;
    }

    NodeResult term(int depth) {
        const char32_t c = peek();
        if (c == '^' || c == '$') {
            ++pos_;
            return make(c == '^' ? NodeKind::LineStart : NodeKind::LineEnd);
        }
        if (c == '\\' && (peek(1) == 'b' || peek(1) == 'B')) {
            const bool boundary = peek(1) == 'b';
            pos_ += 2;
            return make(boundary ? NodeKind::WordBoundary : NodeKind::NotWordBoundary);
        }
        if (c == '(' && peek(1) == '?' &&
            (peek(2) == '=' || peek(2) == '!' ||
             (peek(2) == '<' && (peek(3) == '=' || peek(3) == '!')))) {
            return unsupported("lookaround");
        }
        const std::uint32_t captures_before = capture_count_;
        auto atom_result = atom(depth);
        if (!atom_result) return atom_result;
        return quantified(std::move(*atom_result), captures_before);
    }

    Result<bool> read_braced_quantifier(std::uint32_t& min, std::uint32_t& max) {
        // At "{": a quantifier only in its exact form; a lone brace is an error with "u" or "v".
        const std::size_t start = pos_++;
        auto number = [&](std::uint32_t& out) {
            const std::size_t begin = pos_;
            std::uint64_t value = 0;
            while (!at_end() && peek() >= '0' && peek() <= '9') {
                value = std::min<std::uint64_t>(value * 10 + (peek() - '0'), kUnbounded - 1);
                ++pos_;
            }
            out = static_cast<std::uint32_t>(value);
            return pos_ > begin;
        };
        if (!number(min)) {
            pos_ = start;
            return invalid("lone '{'");
        }
        max = min;
        if (consume(',')) {
            if (!number(max)) max = kUnbounded;
        }
        if (!consume('}')) {
            pos_ = start;
            return invalid("lone '{'");
        }
        if (max < min) return invalid("numbers out of order in quantifier");
        return true;
    }

    NodeResult quantified(std::unique_ptr<Node> atom_node, std::uint32_t captures_before) {
        std::uint32_t min = 0;
        std::uint32_t max = 0;
        switch (peek()) {
            case '*':
                min = 0, max = kUnbounded, ++pos_;
                break;
            case '+':
                min = 1, max = kUnbounded, ++pos_;
                break;
            case '?':
                min = 0, max = 1, ++pos_;
                break;
            case '{': {
                auto read = read_braced_quantifier(min, max);
                if (!read) return Failure{read.error()};
                break;
            }
            default:
                return atom_node;
        }
        auto node = make(NodeKind::Repeat);
        node->min = min;
        node->max = max;
        node->greedy = !consume('?');
        node->first_inner_capture = captures_before + 1;
        node->end_inner_capture = capture_count_ + 1;
        node->children.push_back(std::move(atom_node));
        return node;
    }

    NodeResult atom(int depth) {
        const char32_t c = peek();
        switch (c) {
            case '.': {
                ++pos_;
                auto node = make(NodeKind::Set);
                node->set = line_terminators().complement();
                return node;
            }
            case '(':
                return group(depth);
            case '[': {
                ++pos_;
                auto set = class_contents(depth + 1);
                if (!set) return Failure{set.error()};
                auto node = make(NodeKind::Set);
                node->set = std::move(*set);
                return node;
            }
            case '\\':
                return atom_escape();
            case '*':
            case '+':
            case '?':
                return invalid("nothing to repeat");
            case '{':
            case '}':
            case ']':
                return invalid("lone quantifier bracket");
            default:
                ++pos_;
                return literal(c);
        }
    }

    NodeResult group(int depth) {
        ++pos_;  // "("
        auto node = make(NodeKind::Group);
        if (consume('?')) {
            if (consume('<')) {
                auto name = group_name();
                if (!name) return Failure{name.error()};
                node->capture = ++capture_count_;
            } else if (!consume(':')) {
                return invalid("invalid group");
            }
        } else {
            node->capture = ++capture_count_;
        }
        auto body = disjunction(depth + 1);
        if (!body) return body;
        if (!consume(')')) return invalid("unterminated group");
        node->children.push_back(std::move(*body));
        return node;
    }

    // After "(?<": an identifier and ">", each name used once.
    Result<bool> group_name() {
        std::u32string name;
        while (!at_end() && peek() != '>') {
            const char32_t c = peek();
            const bool valid = name.empty() ? is_identifier_start(c) : is_identifier_part(c);
            if (!valid) return invalid("invalid capture group name");
            name += c;
            ++pos_;
        }
        if (name.empty() || !consume('>')) return invalid("invalid capture group name");
        for (const auto& seen : group_names_) {
            if (seen == name) return invalid("duplicate capture group name");
        }
        group_names_.push_back(std::move(name));
        return true;
    }

    NodeResult atom_escape() {
        ++pos_;  // "\"
        if (at_end()) return invalid("\\ at end of pattern");
        const char32_t c = peek();
        if (c >= '1' && c <= '9') return unsupported("backreference");
        if (c == 'k') return unsupported("backreference");
        if (auto set = class_escape()) {
            auto node = make(NodeKind::Set);
            node->set = std::move(*set);
            return node;
        }
        if (c == 'p' || c == 'P') return unsupported("property escape");
        auto character = character_escape(/*in_class=*/false);
        if (!character) return Failure{character.error()};
        return literal(*character);
    }

    // \d \D \s \S \w \W at the current position (after "\"); consumes it when it is one.
    std::optional<CodePointSet> class_escape() {
        CodePointSet set;
        switch (peek()) {
            case 'd':
            case 'D':
                set = digits();
                break;
            case 's':
            case 'S':
                set = white_space();
                break;
            case 'w':
            case 'W':
                set = word_characters();
                break;
            default:
                return std::nullopt;
        }
        const bool negated = peek() == 'D' || peek() == 'S' || peek() == 'W';
        ++pos_;
        return negated ? set.complement() : set;
    }

    Result<char32_t> hex_digits(int count) {
        char32_t value = 0;
        for (int i = 0; i < count; ++i) {
            const int digit = hex_value(peek());
            if (digit < 0) return invalid("invalid escape");
            value = value * 16 + static_cast<char32_t>(digit);
            ++pos_;
        }
        return value;
    }

    Result<char32_t> unicode_escape() {
        if (consume('{')) {
            char32_t value = 0;
            const std::size_t begin = pos_;
            while (!at_end() && hex_value(peek()) >= 0) {
                value = value * 16 + static_cast<char32_t>(hex_value(peek()));
                if (value > 0x10FFFF) return invalid("invalid Unicode escape");
                ++pos_;
            }
            if (pos_ == begin || !consume('}')) return invalid("invalid Unicode escape");
            return value;
        }
        auto unit = hex_digits(4);
        if (!unit) return unit;
        const char32_t lead = *unit;
        if (lead >= 0xD800 && lead <= 0xDBFF && peek() == '\\' && peek(1) == 'u') {
            const std::size_t saved = pos_;
            pos_ += 2;
            auto trail = hex_digits(4);
            if (trail && *trail >= 0xDC00 && *trail <= 0xDFFF) {
                return 0x10000 + ((lead - 0xD800) << 10) + (*trail - 0xDC00);
            }
            pos_ = saved;
        }
        return lead;
    }

    // The character of an escape after "\", at the current position.
    Result<char32_t> character_escape(bool in_class) {
        const char32_t c = peek();
        ++pos_;
        switch (c) {
            case 'f':
                return U'\f';
            case 'n':
                return U'\n';
            case 'r':
                return U'\r';
            case 't':
                return U'\t';
            case 'v':
                return U'\v';
            case 'c':
                if (!is_ascii_letter(peek())) return invalid("invalid escape");
                return static_cast<char32_t>(pattern_[pos_++] % 32);
            case '0':
                if (peek() >= '0' && peek() <= '9') return invalid("invalid decimal escape");
                return U'\0';
            case 'x':
                return hex_digits(2);
            case 'u':
                return unicode_escape();
            case 'b':
                if (in_class) return U'\b';
                break;
            default:
                break;
        }
        if (is_syntax_character(c) || c == '/') return c;
        if (in_class && is_class_set_reserved_punctuator(c)) return c;
        return invalid("invalid escape");
    }

    bool starts_with(std::u32string_view text) const {
        return pattern_.substr(pos_).substr(0, text.size()) == text;
    }

    // After "[": the class up to and including its "]", in the "v" flag's set notation: a
    // union of characters, ranges and operands, or operands joined all by "&&" or all by "--".
    Result<CodePointSet> class_contents(int depth) {
        if (depth > kMaxNesting) return invalid("nested too deeply");
        const bool negated = consume('^');
        CodePointSet result;
        if (!consume(']')) {
            bool was_range = false;
            auto first = class_operand(depth, &was_range);
            if (!first) return first;
            result = std::move(*first);
            const std::u32string_view operation = starts_with(U"&&")   ? U"&&"
                                                  : starts_with(U"--") ? U"--"
                                                                       : U"";
            if (!operation.empty() && was_range) return invalid("range as a set operand");
            while (!consume(']')) {
                if (operation.empty()) {
                    if (starts_with(U"&&") || starts_with(U"--")) {
                        return invalid("set operation mixed with union");
                    }
                    auto operand = class_operand(depth, &was_range);
                    if (!operand) return operand;
                    result.add(*operand);
                    continue;
                }
                if (!starts_with(operation)) return invalid("mixed set operations");
                pos_ += 2;
                if (operation == U"&&" && peek() == '&') return invalid("invalid set operation");
                auto operand = class_operand(depth, nullptr);
                if (!operand) return operand;
                result = operation == U"&&" ? result.intersection(*operand)
                                            : result.difference(*operand);
            }
        }
        if (ignore_case_) result = result.with_ascii_case_variants();
        return negated ? result.complement() : result;
    }

    // One operand of a class; where `was_range` is given, also a range "a-z", reported there.
    Result<CodePointSet> class_operand(int depth, bool* was_range) {
        if (was_range) *was_range = false;
        if (consume('[')) return class_contents(depth + 1);
        if (peek() == '\\') {
            ++pos_;
            if (at_end()) return invalid("\\ at end of pattern");
            if (auto set = class_escape()) return std::move(*set);
            if (peek() == 'p' || peek() == 'P') return unsupported("property escape");
            if (peek() == 'q') return unsupported("class string disjunction");
            --pos_;
        }
        auto low = class_set_character();
        if (!low) return Failure{low.error()};
        if (was_range && peek() == '-' && peek(1) != '-') {
            ++pos_;
            auto high = class_set_character();
            if (!high) return Failure{high.error()};
            if (*high < *low) return invalid("range out of order in character class");
            *was_range = true;
            return CodePointSet::range(*low, *high);
        }
        return CodePointSet::of(*low);
    }

    Result<char32_t> class_set_character() {
        if (at_end()) return invalid("unterminated character class");
        const char32_t c = peek();
        if (c == '\\') {
            ++pos_;
            if (at_end()) return invalid("\\ at end of pattern");
            return character_escape(/*in_class=*/true);
        }
        if (is_class_set_syntax_character(c)) return invalid("unescaped character in class");
        if (is_class_set_reserved_double_punctuator(c) && peek(1) == c) {
            return invalid("reserved double punctuator in class");
        }
        ++pos_;
        return c;
    }

    std::u32string_view pattern_;
    bool ignore_case_;
    std::size_t pos_ = 0;
    std::uint32_t capture_count_ = 0;
    std::vector<std::u32string> group_names_;
};

}  // namespace

Result<Syntax> parse(std::u32string_view pattern, bool ignore_case) {
    return Parser(pattern, ignore_case).run();
}

}  // namespace common::regexp_syntax
