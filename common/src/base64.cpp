#include "common/base64.h"

namespace common {

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}

void base64_encode_into(std::span<const std::uint8_t> bytes, std::string& out) {
    const std::size_t start = out.size();
    out.resize(start + (bytes.size() + 2) / 3 * 4);
    char* dst = out.data() + start;
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t n = (std::uint32_t{bytes[i]} << 16) |
                                (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
        *dst++ = kAlphabet[(n >> 18) & 63];
        *dst++ = kAlphabet[(n >> 12) & 63];
        *dst++ = kAlphabet[(n >> 6) & 63];
        *dst++ = kAlphabet[n & 63];
    }
    const std::size_t rest = bytes.size() - i;
    if (rest == 0) return;
    std::uint32_t n = std::uint32_t{bytes[i]} << 16;
    if (rest == 2) n |= std::uint32_t{bytes[i + 1]} << 8;
    *dst++ = kAlphabet[(n >> 18) & 63];
    *dst++ = kAlphabet[(n >> 12) & 63];
    *dst++ = rest == 2 ? kAlphabet[(n >> 6) & 63] : '=';
    *dst = '=';
}

std::string base64_encode(std::span<const std::uint8_t> bytes) {
    std::string out;
    base64_encode_into(bytes, out);
    return out;
}

}  // namespace common
