#include "bridge/http_headers.h"

#include "common/ascii_case.h"

namespace bridge {

bool header_names_equal(std::string_view a, std::string_view b) {
    return common::equals_ignoring_ascii_case(a, b);
}

const std::string* find_header(const std::vector<platform::HttpHeader>& headers,
                               std::string_view name) {
    for (const auto& header : headers) {
        if (header_names_equal(header.name, name)) return &header.value;
    }
    return nullptr;
}

}  // namespace bridge
