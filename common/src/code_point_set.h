#pragma once
// A set of code points as sorted, disjoint, non-adjacent closed ranges.

#include <utility>
#include <vector>

namespace common {

class CodePointSet {
  public:
    CodePointSet() = default;
    static CodePointSet of(char32_t c) { return range(c, c); }
    static CodePointSet range(char32_t first, char32_t last);
    static CodePointSet all() { return range(0, 0x10FFFF); }

    void add(const CodePointSet& other);
    CodePointSet complement() const;
    CodePointSet intersection(const CodePointSet& other) const;
    CodePointSet difference(const CodePointSet& other) const;
    // Adds the other letter case of every ASCII letter in the set.
    CodePointSet with_ascii_case_variants() const;

    bool contains(char32_t c) const;
    bool empty() const { return ranges_.empty(); }
    // The one code point of a single-element set, for the matcher's fast path.
    bool is_single() const { return ranges_.size() == 1 && ranges_[0].first == ranges_[0].second; }
    char32_t first() const { return ranges_.front().first; }

  private:
    void normalize();
    std::vector<std::pair<char32_t, char32_t>> ranges_;
};

}  // namespace common
