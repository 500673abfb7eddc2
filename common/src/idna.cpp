#include "common/url.h"
#include "idna_platform.h"

namespace common {

namespace {

bool is_ascii(std::string_view text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) > 0x7F) return false;
    }
    return true;
}

}  // namespace

Result<std::string> domain_to_ascii(std::string_view domain, bool be_strict) {
    std::string ascii;
    // For web compatibility a lenient caller gets an ASCII domain lower-cased, whatever
    // ToASCII would say of its Punycode labels.
    if (!be_strict && is_ascii(domain)) {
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
