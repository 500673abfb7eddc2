#include "bridge/http_headers.h"

#include <algorithm>

namespace bridge {

namespace {

char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

bool header_names_equal(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b,
                              [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

const std::string* find_header(const std::vector<platform::HttpHeader>& headers,
                               std::string_view name) {
    for (const auto& header : headers) {
        if (header_names_equal(header.name, name)) return &header.value;
    }
    return nullptr;
}

}  // namespace bridge
