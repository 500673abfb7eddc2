#include "unicode_identifier.h"

#include <algorithm>

#include "unicode_identifier_tables.h"

namespace common {

namespace {

bool in_ranges(const CodePointRange* ranges, std::size_t count, char32_t c) {
    const CodePointRange* end = ranges + count;
    const CodePointRange* it = std::upper_bound(
        ranges, end, c, [](char32_t value, const CodePointRange& r) { return value < r.first; });
    return it != ranges && c <= (it - 1)->last;
}

}  // namespace

bool is_identifier_start(char32_t c) {
    return c == '$' || c == '_' || in_ranges(kIdStartRanges, kIdStartRangeCount, c);
}

bool is_identifier_part(char32_t c) {
    return c == '$' || c == 0x200C || c == 0x200D ||
           in_ranges(kIdContinueRanges, kIdContinueRangeCount, c);
}

}  // namespace common
