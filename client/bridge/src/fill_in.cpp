#include "fill_in.h"

#include <set>

namespace bridge {

namespace {

constexpr std::string_view kOpen = "{{@";
constexpr std::string_view kClose = "}}";

// "JSON.parse('...')" around the JSON text, with every backslash and single quote escaped for
// the single-quoted literal.
std::string data_expression(const nlohmann::json& value) {
    std::string text = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::string expression = "JSON.parse('";
    expression.reserve(text.size() + 16);
    for (char c : text) {
        if (c == '\\' || c == '\'') expression += '\\';
        expression += c;
    }
    expression += "')";
    return expression;
}

std::string rendered(const FillValue& value) {
    if (auto* data = std::get_if<ScriptData>(&value)) return data_expression(data->value);
    return std::get<ScriptText>(value).text;
}

}  // namespace

common::Result<std::string> fill_in(std::string_view script_name, std::string_view source,
                                    const FillValues& values) {
    auto failure = [&](std::string what) {
        return common::fail("page script " + std::string(script_name) + ": " + what);
    };
    std::string output;
    std::set<std::string_view> used;
    std::size_t position = 0;
    while (true) {
        auto open = source.find(kOpen, position);
        output.append(source.substr(position, open - position));
        if (open == std::string_view::npos) break;
        auto close = source.find(kClose, open + kOpen.size());
        if (close == std::string_view::npos) return failure("unterminated placeholder");
        auto name = source.substr(open + kOpen.size(), close - open - kOpen.size());
        auto value = values.find(name);
        if (value == values.end()) {
            return failure("no value for placeholder " + std::string(name));
        }
        output += rendered(value->second);
        used.insert(value->first);
        position = close + kClose.size();
    }
    for (auto& [name, value] : values) {
        if (!used.contains(name)) return failure("no placeholder for value " + name);
    }
    return output;
}

}  // namespace bridge
