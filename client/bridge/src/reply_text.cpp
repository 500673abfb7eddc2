#include "reply_text.h"

#include <charconv>

#include "json_expression.h"

namespace bridge {

std::string run_callback_script(std::string_view id, std::string_view argument) {
    std::string script;
    script.reserve(kRunCallbackHead.size() + id.size() + 2 + argument.size() + 1);
    script.append(kRunCallbackHead).append(id).append(", ").append(argument).append(")");
    return script;
}

std::string json_callback_script(std::string_view id, std::string_view json) {
    std::string script;
    // Room for a few escapes: the text can be large.
    script.reserve(kRunCallbackHead.size() + id.size() + 64 + json.size() + json.size() / 16);
    script.append(kRunCallbackHead).append(id).append(", ");
    append_json_parse_expression(script, json);
    script += ')';
    return script;
}

std::string byte_array_text(std::span<const std::uint8_t> bytes) {
    std::string text;
    text.reserve(2 + bytes.size() * 4);
    text += '[';
    char digits[3];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0) text += ',';
        const auto end = std::to_chars(digits, digits + sizeof digits, bytes[i]).ptr;
        text.append(digits, end);
    }
    text += ']';
    return text;
}

}  // namespace bridge
