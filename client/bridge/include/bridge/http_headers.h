#pragma once
// The HTTP header map of a call: names compare without regard to ASCII case.

#include <string>
#include <string_view>
#include <vector>

#include "platform/web_view_host.h"

namespace bridge {

bool header_names_equal(std::string_view a, std::string_view b);

// The value of the first header named `name`, or null.
const std::string* find_header(const std::vector<platform::HttpHeader>& headers,
                               std::string_view name);

}  // namespace bridge
