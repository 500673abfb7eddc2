#include "bridge/events/event_name.h"

#include "common/unicode_alphanumeric.h"
#include "common/utf.h"

namespace bridge {

bool is_valid_event_name(std::string_view name) {
    for (std::size_t pos = 0; pos < name.size();) {
        // Ill-formed bytes decode to U+FFFD, which is no letter or digit.
        const char32_t c = common::next_code_point(name, pos);
        if (c == U'-' || c == U'/' || c == U':' || c == U'_') continue;
        if (!common::is_alphanumeric(c)) return false;
    }
    return true;
}

}  // namespace bridge
