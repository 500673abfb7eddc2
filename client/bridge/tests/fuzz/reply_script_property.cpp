#include <algorithm>

#include "bridge/reply_channel.h"
#include "bridge/reply_script.h"
#include "json_validation.h"
#include "properties.h"
#include "reply_text.h"

namespace bridge::fuzz {

namespace {

using nlohmann::json;

constexpr std::uint32_t kCallback = 7;
constexpr std::uint32_t kError = 9;

std::string_view trimmed(std::string_view text) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && space(text.front())) text.remove_prefix(1);
    while (!text.empty() && space(text.back())) text.remove_suffix(1);
    return text;
}

// The JSON text of a parse expression's literal, or nothing when the argument is none.
std::optional<std::string> json_parse_literal(std::string_view argument) {
    constexpr std::string_view head = "window.__MORVY_INTERNALS__.parseJson('", tail = "')";
    if (!argument.starts_with(head) || !argument.ends_with(tail)) return std::nullopt;
    argument = argument.substr(head.size(), argument.size() - head.size() - tail.size());
    std::string text;
    for (std::size_t i = 0; i < argument.size(); ++i) {
        char c = argument[i];
        if (c == '\'' || c == '\n' || c == '\r') return std::nullopt;  // would end the literal
        if (c == '\\' && ++i < argument.size()) {
            c = argument[i] == 'n' ? '\n' : argument[i] == 'r' ? '\r' : argument[i];
        }
        text += c;
    }
    return text;
}

// The value a reply script's argument hands the page, as JSON text; nothing when the argument
// could be anything but exactly that value: JSON text parsed in the page, or a buffer of bytes.
std::optional<std::string> argument_value(std::string_view argument) {
    if (auto literal = json_parse_literal(argument)) {
        if (is_one_json_value(*literal)) return literal;
        return std::nullopt;
    }
    constexpr std::string_view bytes_head = "new Uint8Array(", bytes_tail = ").buffer";
    if (!argument.starts_with(bytes_head) || !argument.ends_with(bytes_tail)) return std::nullopt;
    argument =
        argument.substr(bytes_head.size(), argument.size() - bytes_head.size() - bytes_tail.size());
    const auto bytes = json::parse(argument, nullptr, false);
    const bool numbers = bytes.is_array() && std::ranges::all_of(bytes, [](const json& item) {
                             return item.is_number_unsigned() && item.get<unsigned>() <= 255;
                         });
    return numbers ? std::optional<std::string>(std::string(argument)) : std::nullopt;
}

// What the page must receive: the callback, and the JSON text of the value (nothing: the
// reader's description of a reply that is no JSON).
struct Expected {
    std::uint32_t id;
    std::optional<std::string> text;
};

Expected expected_reply(const framework::InvokeReply& reply) {
    if (const auto* failure = std::get_if<framework::reply::Failure>(&reply)) {
        return {kError, failure->value.dump(-1, ' ', false, json::error_handler_t::replace)};
    }
    if (const auto* raw = std::get_if<framework::reply::Raw>(&reply)) {
        return {kCallback, byte_array_text(raw->bytes)};
    }
    const auto text = trimmed(std::get<framework::reply::Json>(reply).text);
    if (is_one_json_value(text)) return {kCallback, std::string(text)};
    return {kError, std::nullopt};
}

std::string channel_fetch_head() {
    return "window.__MORVY_INTERNALS__.invoke('plugin:__MORVY_CHANNEL__|fetch', null, { headers: "
           "{ 'Morvy-Channel-Id': '";
}

Fault check_stored(ChannelDataStore& store, std::string_view script, const std::string& document_id,
                   const framework::InvokeReply& reply) {
    const auto tail = "' } }).then((response) => window.__MORVY_INTERNALS__.runCallback(" +
                      std::to_string(kCallback) + ", response)).catch(console.error)";
    const auto id_text = script.substr(channel_fetch_head().size(),
                                       script.size() - channel_fetch_head().size() - tail.size());
    if (!script.ends_with(tail) || id_text.empty()) return "a channel script of another form";
    auto stored =
        store.take(static_cast<std::uint32_t>(std::stoul(std::string(id_text))), document_id);
    if (!stored) return "a channel script for nothing stored";
    const bool same = std::visit(
        [&](const auto& body) {
            using Body = std::decay_t<decltype(body)>;
            const auto* sent = std::get_if<Body>(&reply);
            if constexpr (std::is_same_v<Body, framework::reply::Json>) {
                return sent && sent->text == body.text;
            } else {
                return sent && sent->bytes == body.bytes;
            }
        },
        *stored);
    return same ? std::nullopt : Fault("the channel stored another body");
}

}  // namespace

Fault check_reply_script(std::string_view input) {
    if (input.empty()) return std::nullopt;
    const auto choice = static_cast<unsigned char>(input[0]);
    input.remove_prefix(1);
    const ScriptReplyTarget target{(choice & 8) ? "plugin:__MORVY_CHANNEL__|fetch" : "app_info",
                                   kCallback, kError, (choice & 4) != 0,
                                   platform::Document{"fuzzed", "https://page.example"}};
    framework::InvokeReply reply = framework::reply::Json{std::string(input)};
    if (choice % 4 == 1) reply = framework::reply::Raw{{input.begin(), input.end()}};
    if (choice % 4 == 2) reply = framework::reply::Failure{json(std::string(input))};

    ChannelDataStore store;
    const auto script = reply_script(store, target, reply);
    if (script.starts_with(channel_fetch_head())) {
        if (target.ipc_blocked || (choice & 8)) return "the channel used where it may not be";
        return check_stored(store, script, target.document.id, reply);
    }
    if (!script.starts_with(kRunCallbackHead) || !script.ends_with(")")) {
        return "a reply script of another form";
    }
    const auto call = std::string_view(script).substr(kRunCallbackHead.size(),
                                                      script.size() - kRunCallbackHead.size() - 1);
    const auto comma = call.find(", ");
    if (comma == std::string_view::npos) return "a reply script without its argument";
    const auto expected = expected_reply(reply);
    if (call.substr(0, comma) != std::to_string(expected.id))
        return "the reply ran another callback";
    const auto value = argument_value(call.substr(comma + 2));
    if (!value) return "a reply script whose argument is not JSON data";
    if (expected.text ? trimmed(*value) != *expected.text : !json::accept(*value)) {
        return "the page gets another value";
    }
    return std::nullopt;
}

}  // namespace bridge::fuzz
