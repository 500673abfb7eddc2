#pragma once
// How an argument error names the JSON value it found: "integer `5`", "boolean `true`",
// "string \"x\"", "map", "sequence", "null".

#include <nlohmann/json.hpp>
#include <string>

namespace common {

std::string describe_json_value(const nlohmann::json& value);

}  // namespace common
