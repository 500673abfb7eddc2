/*
 * Implements the URL Standard's IPv4 and IPv6 host parsers and serializers. IPv4 parsing splits on
 * dots and drops one trailing empty label. It reads each part as decimal, octal or hex through
 * parse_ipv4_number; every part but the last is one byte, and the last fills the remaining bytes.
 * ends_in_a_number uses the same number parser to decide whether a host must be IPv4. IPv6 parsing
 * walks the text with a pointer and fills eight 16-bit pieces, remembering where "::" appeared so
 * that the pieces after it can be moved to the end; serialization compresses the longest zero run.
 */
#include "ip_address.h"

#include <optional>
#include <vector>

#include "hex.h"

namespace common {

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Returns at least one part: "" gives one empty part and "a." gives "a" and "". Adjacent dots give
// empty parts, which the number parser rejects.
std::vector<std::string_view> split_on_dots(std::string_view input) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = input.find('.', start);
        // When dot is npos, dot - start is still huge, so substr takes the rest of the input.
        parts.push_back(input.substr(start, dot - start));
        if (dot == std::string_view::npos) return parts;
        start = dot + 1;
    }
}

// The IPv4 number parser. Values beyond 32 bits are clamped: the caller only needs to know
// that they are too large, and clamping keeps arbitrarily long digit strings from overflowing.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) {
    if (input.empty()) return std::nullopt;
    unsigned radix = 10;
    // A lone "0x" leaves an empty digit string, which the loop reads as zero; "08" is octal and
    // fails on the 8.
    if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
        input.remove_prefix(2);
        radix = 16;
    } else if (input.size() >= 2 && input[0] == '0') {
        input.remove_prefix(1);
        radix = 8;
    }
    // 2^33 exceeds every valid value, so a clamped result still fails the byte and limit checks in
    // parse_ipv4.
    constexpr std::uint64_t kTooLarge = std::uint64_t{1} << 33;
    std::uint64_t value = 0;
    for (const char c : input) {
        unsigned digit = 0;
        if (radix == 16 && is_hex_digit(c)) {
            digit = static_cast<unsigned>(hex_value(c));
        } else if (is_digit(c) && static_cast<unsigned>(c - '0') < radix) {
            digit = static_cast<unsigned>(c - '0');
        } else {
            return std::nullopt;
        }
        // Value is at most 2^33 here, so value * 16 + 15 cannot overflow 64 bits.
        value = value * radix + digit;
        if (value > kTooLarge) value = kTooLarge;
    }
    return value;
}

}  // namespace

bool ends_in_a_number(std::string_view host) {
    std::vector<std::string_view> parts = split_on_dots(host);
    if (parts.back().empty()) {
        // A host of "" or "." has no label left, so it does not end in a number.
        if (parts.size() == 1) return false;
        parts.pop_back();
    }
    const std::string_view last = parts.back();
    // All-digit labels count even if the number parser rejects them; for example, "09" fails as
    // octal but still returns true here.
    if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos) {
        return true;
    }
    return parse_ipv4_number(last).has_value();
}

Result<std::uint32_t> parse_ipv4(std::string_view input) {
    std::vector<std::string_view> parts = split_on_dots(input);
    if (parts.back().empty() && parts.size() > 1) parts.pop_back();
    if (parts.size() > 4) return fail("IPv4 address with more than four parts");
    std::vector<std::uint64_t> numbers;
    for (const std::string_view part : parts) {
        const std::optional<std::uint64_t> number = parse_ipv4_number(part);
        if (!number) return fail("IPv4 address part is not a number");
        numbers.push_back(*number);
    }
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
        if (numbers[i] > 255) return fail("IPv4 address part out of range");
    }
    // The last part fills 5 - n bytes. For example, "1.65536" has n = 2, so the limit is 2^24 and
    // its last part fits.
    const std::uint64_t limit = std::uint64_t{1} << (8 * (5 - numbers.size()));
    if (numbers.back() >= limit) return fail("IPv4 address out of range");
    std::uint64_t address = numbers.back();
    // Part i lands in byte 3 - i counted from the low end, so "1.2.3" gives (1 << 24) + (2 << 16)
    // + 3.
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
    return static_cast<std::uint32_t>(address);
}

std::string serialize_ipv4(std::uint32_t address) {
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += std::to_string((address >> shift) & 0xFF);
        if (shift > 0) out.push_back('.');
    }
    return out;
}

Result<Ipv6Address> parse_ipv6(std::string_view input) {
    Ipv6Address address{};
    std::size_t piece = 0;
    // Piece index where "::" appeared; the pieces parsed after it are moved right at the end.
    std::optional<std::size_t> compress;
    std::size_t pointer = 0;
    // Reads past the end return '\0', which is no hex digit, ':' or '.', so lookahead needs no
    // bounds checks.
    const auto at = [&](std::size_t i) { return i < input.size() ? input[i] : '\0'; };
    const auto at_end = [&] { return pointer >= input.size(); };

    if (at(pointer) == ':') {
        if (at(pointer + 1) != ':') return fail("IPv6 address begins with a single \":\"");
        pointer += 2;
        // A leading "::" sets both piece and compress to 1, and the pieces that follow are stored
        // from index 1.
        compress = ++piece;
    }
    while (!at_end()) {
        if (piece == 8) return fail("IPv6 address with too many pieces");
        // Each piece consumes its own trailing ':', so a ':' seen here is the second colon of
        // "::".
        if (at(pointer) == ':') {
            if (compress) return fail("IPv6 address with more than one \"::\"");
            ++pointer;
            compress = ++piece;
            continue;
        }
        unsigned value = 0;
        std::size_t length = 0;
        // At most four hex digits are read; a fifth is left unread and then fails as an invalid
        // code point.
        while (length < 4 && !at_end() && is_hex_digit(at(pointer))) {
            value = value * 16 + static_cast<unsigned>(hex_value(at(pointer)));
            ++pointer;
            ++length;
        }
        if (at(pointer) == '.') {
            if (length == 0) return fail("IPv6 address with an empty IPv4 part");
            // Rewinds so the digits just read are parsed again as the first decimal number of a
            // dotted IPv4 tail.
            pointer -= length;
            // The IPv4 tail fills two pieces, so it must start no later than piece 6.
            if (piece > 6) return fail("IPv6 address with an IPv4 part too far right");
            int numbers_seen = 0;
            while (!at_end()) {
                if (numbers_seen > 0) {
                    if (at(pointer) != '.' || numbers_seen >= 4) {
                        return fail("IPv6 address with a malformed IPv4 part");
                    }
                    ++pointer;
                }
                if (!is_digit(at(pointer))) return fail("IPv6 address with a malformed IPv4 part");
                std::optional<unsigned> ipv4_piece;
                while (is_digit(at(pointer))) {
                    const auto digit = static_cast<unsigned>(at(pointer) - '0');
                    if (!ipv4_piece) {
                        ipv4_piece = digit;
                    } else if (*ipv4_piece == 0) {
                        return fail("IPv6 address with a leading zero in its IPv4 part");
                    } else {
                        ipv4_piece = *ipv4_piece * 10 + digit;
                    }
                    if (*ipv4_piece > 255) return fail("IPv6 address with an IPv4 part too large");
                    ++pointer;
                }
                // Two numbers fill each piece, the first shifted up by eight bits; for example,
                // "1.2" gives 0x0102.
                address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + *ipv4_piece);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4) ++piece;
            }
            if (numbers_seen != 4) return fail("IPv6 address with a short IPv4 part");
            // The IPv4 tail ends the address, so the store of `value` below is skipped.
            break;
        }
        if (at(pointer) == ':') {
            ++pointer;
            // A trailing single colon fails; a trailing "::" has its second colon consumed by the
            // compress branch above.
            if (at_end()) return fail("IPv6 address ends with a single \":\"");
        } else if (!at_end()) {
            return fail("IPv6 address with an invalid code point");
        }
        address[piece++] = static_cast<std::uint16_t>(value);
    }
    if (compress) {
        // Moves the pieces after "::" to the end, right to left. For example, in "1::2" compress
        // is 2 and piece is 3, so one swap moves address[2] to address[7].
        std::size_t swaps = piece - *compress;
        piece = 7;
        while (piece != 0 && swaps > 0) {
            std::swap(address[piece], address[*compress + swaps - 1]);
            --piece;
            --swaps;
        }
    } else if (piece != 8) {
        // Without "::", exactly eight pieces are required.
        return fail("IPv6 address with too few pieces");
    }
    return address;
}

std::string serialize_ipv6(const Ipv6Address& address) {
    // The first longest run of at least two zero pieces.
    std::size_t best_start = 8, best_length = 1;
    // best_length starts at 1, so a lone zero piece is never compressed. The strict > keeps the
    // earliest of equal runs, and best_start 8 means there is no run.
    for (std::size_t i = 0; i < 8;) {
        std::size_t j = i;
        while (j < 8 && address[j] == 0) ++j;
        if (j - i > best_length) {
            best_start = i;
            best_length = j - i;
        }
        i = j == i ? i + 1 : j;
    }
    constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    bool ignore0 = false;
    for (std::size_t i = 0; i < 8; ++i) {
        // The run is maximal, so the zeros skipped here are exactly the compressed run.
        if (ignore0 && address[i] == 0) continue;
        ignore0 = false;
        if (i == best_start) {
            // The previous piece already wrote its ':', so one more colon makes "::"; at the start
            // both are needed. For example, 1:0:0:0:0:0:0:2 becomes "1::2".
            out += i == 0 ? "::" : ":";
            ignore0 = true;
            continue;
        }
        bool started = false;
        for (int shift = 12; shift >= 0; shift -= 4) {
            const unsigned digit = (address[i] >> shift) & 15;
            // Leading zero digits are dropped, but the last digit always prints, so a zero piece
            // becomes "0".
            if (digit != 0 || started || shift == 0) {
                out.push_back(kHex[digit]);
                started = true;
            }
        }
        if (i != 7) out.push_back(':');
    }
    return out;
}

}  // namespace common
