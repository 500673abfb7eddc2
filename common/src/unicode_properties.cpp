#include "unicode_properties.h"

#include <algorithm>
#include <iterator>

namespace common::unicode {

namespace {

struct LowerExpansion {
    char32_t code_point;
    std::size_t length;
    char32_t mapping[3];
};

#include "unicode_tables.inc"

constexpr char32_t kMaxCodePoint = 0x10FFFF;

}  // namespace

const CharacterProperties& properties_of(char32_t code_point) {
    if (code_point > kMaxCodePoint) return kRecords[0];
    const unsigned block = kBlockIndex[code_point >> kBlockShift];
    const unsigned offset = code_point & ((1u << kBlockShift) - 1);
    return kRecords[kBlocks[block][offset]];
}

std::u32string_view lower_expansion(char32_t code_point) {
    const auto found = std::find_if(std::begin(kLowerExpansions), std::end(kLowerExpansions),
                                    [&](const auto& e) { return e.code_point == code_point; });
    if (found == std::end(kLowerExpansions)) return {};
    return {found->mapping, found->length};
}

}  // namespace common::unicode
