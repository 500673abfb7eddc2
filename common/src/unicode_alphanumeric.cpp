#include "common/unicode_alphanumeric.h"

#include "unicode_properties.h"

namespace common {

bool is_alphanumeric(char32_t code_point) {
    return (unicode::properties_of(code_point).flags & unicode::kAlphanumeric) != 0;
}

}  // namespace common
