#pragma once
// The reasons the event arguments' reader gives for JSON it cannot take.

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace bridge {

// "invalid type: integer `5`, expected a string"
std::string invalid_type(const nlohmann::json& found, std::string_view expected);
// "missing field `label`"
std::string missing_field(std::string_view key);

}  // namespace bridge
