#include <windows.h>

#include <string>

#include "common/utf.h"
#include "idna_platform.h"

namespace common {

// IdnToAscii has no switches for CheckBidi, CheckJoiners or CheckHyphens: it applies the
// system's own UTS #46 rules, so a few domains convert differently than with ICU.
Result<std::string> platform_domain_to_ascii(std::string_view domain, bool be_strict) {
    const std::u16string wide = utf8_to_utf16(domain);
    if (wide.size() > INT32_MAX) return fail("domain too long for IDNA");
    const DWORD flags = be_strict ? IDN_USE_STD3_ASCII_RULES : 0;
    const auto* source = reinterpret_cast<const wchar_t*>(wide.data());
    const int source_length = static_cast<int>(wide.size());
    const int length = IdnToAscii(flags, source, source_length, nullptr, 0);
    if (length <= 0)
        return fail("IdnToAscii failed (error " + std::to_string(GetLastError()) + ")");
    std::wstring out(static_cast<std::size_t>(length), L'\0');
    if (IdnToAscii(flags, source, source_length, out.data(), length) != length) {
        return fail("IdnToAscii failed (error " + std::to_string(GetLastError()) + ")");
    }
    std::string ascii;
    ascii.reserve(out.size());
    for (const wchar_t c : out) ascii.push_back(static_cast<char>(c));
    return ascii;
}

}  // namespace common
