/*
 * Converts a UTF-8 domain to its ASCII form with ICU's UTS #46 implementation. Two shared UIDNA
 * objects, one lenient and one strict, are opened once on first use. The conversion retries with a
 * larger buffer until ICU's output fits. It then filters the reported error bits through a mask
 * that depends on strictness before deciding whether to reject the domain.
 */
#include <unicode/uidna.h>

#include <string>

#include "idna_platform.h"

namespace common {

namespace {

// UTS #46 objects are immutable once opened and safe to share between threads.
const UIDNA* open_uts46(bool be_strict) {
    std::uint32_t options =
        UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII;
    // STD3 rules restrict ASCII labels to letters, digits and hyphens, and only the strict object
    // gets them.
    if (be_strict) options |= UIDNA_USE_STD3_RULES;
    UErrorCode status = U_ZERO_ERROR;
    const UIDNA* idna = uidna_openUTS46(options, &status);
    // A failed open yields null, which platform_domain_to_ascii reports as a failure on every
    // later call.
    return U_SUCCESS(status) ? idna : nullptr;
}

const UIDNA* uts46(bool be_strict) {
    // Both statics are initialized on the first call, once and thread-safely, even if only one
    // mode is ever used.
    static const UIDNA* const lenient = open_uts46(false);
    static const UIDNA* const strict = open_uts46(true);
    return be_strict ? strict : lenient;
}

// ICU has no switch for CheckHyphens or VerifyDnsLength, so their errors are dropped here.
std::uint32_t ignored_errors(bool be_strict) {
    std::uint32_t ignored =
        UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
    // The length errors count only in strict mode, which stands in for VerifyDnsLength.
    if (!be_strict) {
        ignored |=
            UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG;
    }
    return ignored;
}

}  // namespace

Result<std::string> platform_domain_to_ascii(std::string_view domain, bool be_strict) {
    const UIDNA* idna = uts46(be_strict);
    if (idna == nullptr) return fail("uidna_openUTS46 failed");
    // This guards the int32_t casts below: doubling the size and adding 64 stays within INT32_MAX.
    if (domain.size() > INT32_MAX / 4) return fail("domain too long for IDNA");
    std::string out(domain.size() * 2 + 64, '\0');
    for (;;) {
        UIDNAInfo info = UIDNA_INFO_INITIALIZER;
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length =
            uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()),
                                   out.data(), static_cast<int32_t>(out.size()), &info, &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            // On overflow the returned length is the full size needed, so the retry writes the
            // whole result.
            out.resize(static_cast<std::size_t>(length));
            continue;
        }
        if (U_FAILURE(status))
            return fail(std::string("uidna_nameToASCII_UTF8: ") + u_errorName(status));
        // Masked bits are tolerated; for example, a label "-a" sets only a hyphen bit and passes.
        if ((info.errors & ~ignored_errors(be_strict)) != 0) {
            return fail("domain rejected by IDNA (UIDNA errors " + std::to_string(info.errors) +
                        ")");
        }
        // Trims the buffer to the bytes ICU wrote.
        out.resize(static_cast<std::size_t>(length));
        return out;
    }
}

}  // namespace common
