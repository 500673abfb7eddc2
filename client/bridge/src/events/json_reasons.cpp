#include "json_reasons.h"

namespace bridge {

namespace {

std::string describe(const nlohmann::json& value) {
    using Type = nlohmann::json::value_t;
    switch (value.type()) {
        case Type::null:
            return "null";
        case Type::boolean:
            return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
        case Type::number_integer:
        case Type::number_unsigned:
            return "integer `" + value.dump() + "`";
        case Type::number_float:
            return "floating point `" + value.dump() + "`";
        case Type::string:
            // Replace what cannot be written rather than fail while reporting a failure.
            return "string " + value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        case Type::array:
            return "sequence";
        case Type::object:
            return "map";
        case Type::binary:
        case Type::discarded:
            break;
    }
    return "value";
}

}  // namespace

std::string invalid_type(const nlohmann::json& found, std::string_view expected) {
    return "invalid type: " + describe(found) + ", expected " + std::string(expected);
}

std::string missing_field(std::string_view key) {
    return "missing field `" + std::string(key) + "`";
}

}  // namespace bridge
