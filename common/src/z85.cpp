/*
 * Encodes bytes as Z85 text. Each 4-byte group is read as a big-endian 32-bit number and written
 * as five base-85 digits, most significant first. Input whose length is not a multiple of 4 is
 * refused, and 8 bytes give 10 characters.
 */
#include "common/z85.h"

namespace common {

namespace {
constexpr char kZ85Alphabet[] =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
}

Result<std::string> z85_encode(std::span<const std::uint8_t> bytes) {
    if (bytes.size() % 4 != 0) {
        return fail("z85: input length " + std::to_string(bytes.size()) +
                    " is not a multiple of 4");
    }
    std::string out(bytes.size() / 4 * 5, '\0');
    char* dst = out.data();
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        std::uint32_t value = (std::uint32_t{bytes[i]} << 24) | (std::uint32_t{bytes[i + 1]} << 16) |
                              (std::uint32_t{bytes[i + 2]} << 8) | bytes[i + 3];
        // The digits are filled from the last position back, because value % 85 yields the least
        // significant digit first.
        for (int digit = 4; digit >= 0; --digit) {
            dst[digit] = kZ85Alphabet[value % 85];
            value /= 85;
        }
        dst += 5;
    }
    return out;
}

}  // namespace common
