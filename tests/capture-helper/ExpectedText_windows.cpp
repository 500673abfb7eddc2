#include "ExpectedText.h"

// The Windows run time's wide error stream, with no locale and no translation mode set, writes
// each character below 256 as one byte (the "C" locale) and a line feed as CR LF.
const std::string kLineEnd = "\r\n";

std::string StandardErrorText(const std::wstring& text) {
    std::string bytes;
    for (wchar_t c : text) bytes += static_cast<char>(static_cast<unsigned char>(c));
    return bytes + kLineEnd;
}
