#pragma once
// The URL Standard's IPv4 and IPv6 parsers and serializers.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.h"

namespace common {

using Ipv6Address = std::array<std::uint16_t, 8>;

// True when the last dot-separated label (ignoring one trailing dot) is all digits or a
// valid IPv4 number: such a host must parse as IPv4 or not at all.
bool ends_in_a_number(std::string_view host);

// Decimal, octal ("0" prefix) and hexadecimal ("0x" prefix) parts, one to four of them.
Result<std::uint32_t> parse_ipv4(std::string_view input);
std::string serialize_ipv4(std::uint32_t address);

// Without the brackets; "::" compression and a trailing dotted IPv4 part are accepted.
Result<Ipv6Address> parse_ipv6(std::string_view input);
// Without the brackets; the first longest run of two or more zero pieces becomes "::".
std::string serialize_ipv6(const Ipv6Address& address);

}  // namespace common
