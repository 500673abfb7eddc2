#include "code_point_set.h"

#include <algorithm>

namespace common {

CodePointSet CodePointSet::range(char32_t first, char32_t last) {
    CodePointSet set;
    if (first <= last) set.ranges_.emplace_back(first, last);
    return set;
}

void CodePointSet::normalize() {
    std::sort(ranges_.begin(), ranges_.end());
    std::vector<std::pair<char32_t, char32_t>> merged;
    for (const auto& r : ranges_) {
        if (!merged.empty() && r.first <= merged.back().second + 1) {
            merged.back().second = std::max(merged.back().second, r.second);
        } else {
            merged.push_back(r);
        }
    }
    ranges_ = std::move(merged);
}

void CodePointSet::add(const CodePointSet& other) {
    ranges_.insert(ranges_.end(), other.ranges_.begin(), other.ranges_.end());
    normalize();
}

CodePointSet CodePointSet::complement() const {
    CodePointSet result;
    char32_t next = 0;
    for (const auto& [first, last] : ranges_) {
        if (first > next) result.ranges_.emplace_back(next, first - 1);
        next = last + 1;
    }
    if (next <= 0x10FFFF) result.ranges_.emplace_back(next, 0x10FFFF);
    return result;
}

CodePointSet CodePointSet::intersection(const CodePointSet& other) const {
    CodePointSet both = complement();
    both.add(other.complement());
    return both.complement();
}

CodePointSet CodePointSet::difference(const CodePointSet& other) const {
    return intersection(other.complement());
}

CodePointSet CodePointSet::with_ascii_case_variants() const {
    CodePointSet result = *this;
    for (char32_t c = 'A'; c <= 'Z'; ++c) {
        const char32_t lower = c + ('a' - 'A');
        if (contains(c)) result.ranges_.emplace_back(lower, lower);
        if (contains(lower)) result.ranges_.emplace_back(c, c);
    }
    result.normalize();
    return result;
}

bool CodePointSet::contains(char32_t c) const {
    auto it = std::upper_bound(ranges_.begin(), ranges_.end(), c,
                               [](char32_t value, const auto& r) { return value < r.first; });
    return it != ranges_.begin() && c <= std::prev(it)->second;
}

}  // namespace common
