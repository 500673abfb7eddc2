#include "common/url.h"
#include "idna_platform.h"

namespace common {

namespace {

// An ASCII domain without Punycode labels maps to its lower-case form under the URL
// Standard's IDNA options, so it needs no IDNA call.
bool is_plain_ascii_domain(std::string_view domain) {
    for (const char c : domain) {
        if (static_cast<unsigned char>(c) > 0x7F) return false;
    }
    for (std::size_t start = 0; start <= domain.size();) {
        const std::string_view label = domain.substr(start, 4);
        if (label.size() == 4 && (label[0] | 0x20) == 'x' && (label[1] | 0x20) == 'n' &&
            label[2] == '-' && label[3] == '-') {
            return false;
        }
        const std::size_t dot = domain.find('.', start);
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return true;
}

}  // namespace

Result<std::string> domain_to_ascii(std::string_view domain, bool be_strict) {
    std::string ascii;
    if (!be_strict && is_plain_ascii_domain(domain)) {
        ascii.assign(domain);
        for (char& c : ascii) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
        }
    } else {
        Result<std::string> converted = platform_domain_to_ascii(domain, be_strict);
        if (!converted) return converted;
        ascii = std::move(*converted);
    }
    if (ascii.empty()) return fail("domain to ASCII gave an empty domain");
    return ascii;
}

}  // namespace common
