#pragma once
// A media type read as the MIME Sniffing Standard's "parse a MIME type" reads it, except that of
// its parameters only whether there is one is kept: nothing here reads their names or values.

#include <optional>
#include <string>
#include <string_view>

namespace bridge {

struct MediaType {
    std::string type;     // lower case
    std::string subtype;  // lower case
    bool has_parameters = false;

    bool is(std::string_view type_name, std::string_view subtype_name) const {
        return type == type_name && subtype == subtype_name;
    }
};

// Nothing when the text is no media type.
std::optional<MediaType> parse_media_type(std::string_view text);

}  // namespace bridge
