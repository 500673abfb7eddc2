/*
 * Turns host text into a Host and back. parse_host tries a bracketed IPv6 address first. Otherwise
 * it either keeps the text as an opaque host, or percent-decodes it, converts it to ASCII and
 * rejects forbidden code points. It then reads the result as IPv4 when ends_in_a_number accepts
 * it, and as a domain otherwise. serialize and operator== look only at the member that the kind
 * uses.
 */
#include "url_host.h"

#include "common/percent_decoding.h"
#include "common/utf.h"
#include "ip_address.h"
#include "percent_encoding.h"

namespace common {

namespace {

// The length is given because the literal starts with a NUL, where the plain string_view
// constructor would stop and leave the view empty.
constexpr std::string_view kForbiddenHostCodePoints{"\0\t\n\r #/:<>?@[\\]^|", 17};

bool is_forbidden_domain_code_point(char c) {
    const auto byte = static_cast<unsigned char>(c);
    // The domain set adds every C0 control, '%' and DEL to the host set.
    return byte <= 0x1F || byte == '%' || byte == 0x7F ||
           kForbiddenHostCodePoints.find(c) != std::string_view::npos;
}

// An empty opaque host is the empty host.
Result<Host> parse_opaque_host(std::string_view input) {
    if (input.empty()) return Host{};
    // Code points outside this list are not refused but passed through the C0-control encoding.
    if (input.find_first_of(kForbiddenHostCodePoints) != std::string_view::npos) {
        return fail("opaque host with a forbidden code point");
    }
    Host host;
    host.kind = HostKind::Opaque;
    percent_encode_append(host.text, input, EncodeSet::C0Control);
    return host;
}

}  // namespace

Result<Host> parse_host(std::string_view input, HostSyntax syntax) {
    if (input.starts_with('[')) {
        if (!input.ends_with(']')) return fail("IPv6 host without \"]\"");
        // "[::1]" passes "::1"; "[]" passes an empty string, which parse_ipv6 judges.
        Result<Ipv6Address> address = parse_ipv6(input.substr(1, input.size() - 2));
        if (!address) return Failure{address.error()};
        Host host;
        host.kind = HostKind::Ipv6;
        host.ipv6 = *address;
        return host;
    }
    // Bracketed IPv6 is checked before this split, so both syntaxes accept it.
    if (syntax == HostSyntax::Opaque) return parse_opaque_host(input);

    Result<std::string> ascii = domain_to_ascii(utf8_sanitize(percent_decode(input)));
    if (!ascii) return Failure{ascii.error()};
    for (const char c : *ascii) {
        if (is_forbidden_domain_code_point(c)) return fail("domain with a forbidden code point");
    }
    // Once this holds, a failed IPv4 parse fails the whole host; there is no fallback to a domain.
    if (ends_in_a_number(*ascii)) {
        Result<std::uint32_t> address = parse_ipv4(*ascii);
        if (!address) return Failure{address.error()};
        Host host;
        host.kind = HostKind::Ipv4;
        host.ipv4 = *address;
        return host;
    }
    Host host;
    host.kind = HostKind::Domain;
    host.text = std::move(*ascii);
    return host;
}

std::string Host::serialize() const {
    switch (kind) {
        case HostKind::Ipv4:
            return serialize_ipv4(ipv4);
        case HostKind::Ipv6: {
            // Built step by step: GCC 12 warns falsely (-Wrestrict) on "[" + text + "]".
            std::string out = "[";
            out += serialize_ipv6(ipv6);
            out += ']';
            return out;
        }
        case HostKind::Domain:
        case HostKind::Opaque:
            return text;
        case HostKind::Empty:
            break;
    }
    return {};
}

bool Host::operator==(const Host& other) const {
    if (kind != other.kind) return false;
    switch (kind) {
        case HostKind::Ipv4:
            return ipv4 == other.ipv4;
        case HostKind::Ipv6:
            return ipv6 == other.ipv6;
        case HostKind::Domain:
        case HostKind::Opaque:
            return text == other.text;
        case HostKind::Empty:
            break;
    }
    return true;
}

}  // namespace common
