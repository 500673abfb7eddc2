/*
 * Decodes "%XX" escapes and copies every other byte unchanged, so a "%" without two hex digits
 * after it, as in "%4" or "%zz", stays literal. Decoded bytes are not checked as UTF-8.
 */
#include "common/percent_decoding.h"

#include "hex.h"

namespace common {

std::string percent_decode(std::string_view input) {
    std::string out;
    out.reserve(input.size());
    for (std::size_t i = 0; i < input.size(); ++i) {
        if (input[i] == '%' && i + 2 < input.size() && is_hex_digit(input[i + 1]) &&
            is_hex_digit(input[i + 2])) {
            out.push_back(
                static_cast<char>(hex_value(input[i + 1]) * 16 + hex_value(input[i + 2])));
            i += 2;
        } else {
            out.push_back(input[i]);
        }
    }
    return out;
}

}  // namespace common
