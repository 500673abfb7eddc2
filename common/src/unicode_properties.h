#pragma once
// Character properties from the Unicode character database, read from tables that
// tools/unicode/generate_unicode_tables.py writes at build time.

#include <cstdint>
#include <string_view>

namespace common::unicode {

// The generator writes these values into the tables: keep both in step.
enum CharacterFlag : std::uint8_t {
    kCased = 1,
    kCaseIgnorable = 2,
    kWhiteSpace = 4,
    kLowerExpands = 8,   // the lower-case form is several characters: see lower_expansion
    kAlphanumeric = 16,  // Alphabetic, or of general category Nd, Nl or No
};

struct CharacterProperties {
    // The simple lower-case mapping as an offset from the code point itself.
    std::int32_t lower_delta;
    std::uint8_t flags;
};

// Any value, including those above U+10FFFF, which have no properties.
const CharacterProperties& properties_of(char32_t code_point);

// The full lower-case form of a character flagged kLowerExpands; empty for any other.
std::u32string_view lower_expansion(char32_t code_point);

}  // namespace common::unicode
