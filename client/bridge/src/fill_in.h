#pragma once
// Fills the placeholders ({{@name}}) of a page script with this run's values, in one pass.

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <variant>

#include "common/result.h"

namespace bridge {

// Data reaches the page as the result of parsing its JSON text, never as script source.
struct ScriptData {
    nlohmann::json value;
};
// Script text is inserted as it is.
struct ScriptText {
    std::string text;
};
using FillValue = std::variant<ScriptData, ScriptText>;
using FillValues = std::map<std::string, FillValue, std::less<>>;

// Fails, naming the script, when a placeholder has no value or a value has no placeholder.
common::Result<std::string> fill_in(std::string_view script_name, std::string_view source,
                                    const FillValues& values);

}  // namespace bridge
