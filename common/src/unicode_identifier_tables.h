#pragma once
// The generated ID_Start and ID_Continue tables: sorted, disjoint ranges.

#include <cstddef>
#include <iterator>

namespace common {

struct CodePointRange {
    char32_t first;
    char32_t last;
};

extern const CodePointRange kIdStartRanges[];
extern const std::size_t kIdStartRangeCount;
extern const CodePointRange kIdContinueRanges[];
extern const std::size_t kIdContinueRangeCount;

}  // namespace common
