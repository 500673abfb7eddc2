#include "bridge/invoke_key.h"

#include <array>
#include <cstdint>

#include "common/z85.h"
#include "platform/random_source.h"

namespace bridge {

common::Result<std::string> make_invoke_key() {
    std::array<std::uint8_t, 16> bytes{};
    if (auto filled = platform::fill_random(bytes); !filled) {
        return common::fail("no invoke key: the system's random source failed: " +
                            filled.error().describe());
    }
    return common::z85_encode(bytes);
}

bool invoke_keys_equal(std::string_view expected, std::string_view received) {
    // Every byte of `expected` is looked at whatever `received` holds, so the time tells
    // nothing about where the texts first differ.
    volatile unsigned difference = expected.size() != received.size() ? 1u : 0u;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const unsigned char theirs =
            i < received.size() ? static_cast<unsigned char>(received[i]) : 0;
        difference = difference | (static_cast<unsigned char>(expected[i]) ^ theirs);
    }
    return difference == 0;
}

}  // namespace bridge
