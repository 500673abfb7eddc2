#include "json_reasons.h"

#include "common/json_description.h"

namespace bridge {

std::string invalid_type(const nlohmann::json& found, std::string_view expected) {
    return "invalid type: " + common::describe_json_value(found) + ", expected " +
           std::string(expected);
}

std::string missing_field(std::string_view key) {
    return "missing field `" + std::string(key) + "`";
}

}  // namespace bridge
