#include "colliding_names.h"

#include <cstdint>
#include <cstring>
#include <string_view>

namespace bridge::testing {

namespace {

// libstdc++'s std::hash of a string: a MurmurHash2 variant with a fixed seed, taking the text
// eight bytes at a time. Each step mixes a block into the state by a bijection, so for any first
// block there is exactly one second block that brings the state back to a chosen value.
constexpr std::uint64_t kSeed = 0xc70f6907;
constexpr std::uint64_t kMul = (std::uint64_t{0xc6a4a793} << 32) + 0x5bd1e995;

constexpr std::uint64_t multiplicative_inverse(std::uint64_t odd) {
    std::uint64_t inverse = odd;  // Newton's iteration doubles the correct low bits each step
    for (int i = 0; i < 6; ++i) inverse *= 2 - odd * inverse;
    return inverse;
}
constexpr std::uint64_t kMulInverse = multiplicative_inverse(kMul);
static_assert(kMul * kMulInverse == 1);

constexpr std::uint64_t shift_mix(std::uint64_t v) {
    return v ^ (v >> 47);  // its own inverse
}
constexpr std::uint64_t mix(std::uint64_t block) {
    return shift_mix(block * kMul) * kMul;
}
constexpr std::uint64_t unmix(std::uint64_t mixed) {
    return shift_mix(mixed * kMulInverse) * kMulInverse;
}

constexpr std::size_t kBlock = 8;
constexpr std::uint64_t kHighBits = 0x8080808080808080;

}  // namespace

std::vector<std::string> names_sharing_one_hash(std::size_t count) {
    constexpr std::string_view digits =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    const std::uint64_t start = kSeed ^ (2 * kBlock * kMul);
    std::uint64_t target = 0;
    std::vector<std::string> names;
    names.reserve(count);
    for (std::uint64_t n = 0; names.size() < count; ++n) {
        char first[kBlock];
        for (std::size_t i = 0, rest = n; i < kBlock; ++i, rest /= digits.size())
            first[i] = digits[rest % digits.size()];
        std::uint64_t first_block = 0;
        std::memcpy(&first_block, first, kBlock);
        const std::uint64_t state = (start ^ mix(first_block)) * kMul;
        if (n == 0) target = state;  // the first name's second block is all zero bytes
        const std::uint64_t second_block = unmix(target ^ state);
        if (second_block & kHighBits) continue;  // about 255 in 256 tries; keep the text ASCII
        std::string name(first, kBlock);
        name.append(reinterpret_cast<const char*>(&second_block), kBlock);
        names.push_back(std::move(name));
    }
    return names;
}

}  // namespace bridge::testing
