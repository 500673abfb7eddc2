#include "ExpectedText.h"

#include "common/utf.h"

// The Linux build writes wide text as UTF-8.
const std::string kLineEnd = "\n";

std::string StandardErrorText(const std::wstring& text) {
    return common::utf32_to_utf8(std::u32string(text.begin(), text.end())) + kLineEnd;
}
