/*
 * Turns a message posted by a page into a command call and hands it to the CallGate.
 * read_posted_message parses the JSON text and requires cmd, callback, error, payload and the
 * invoke key. It reads the optional options object into headers and an IPC-blocked flag, and takes
 * the caller's URL and document from the message. handle_posted_message drops messages for an
 * unknown web view and reports oversized or malformed ones to the page's console. Otherwise it
 * dispatches the call with a reply sink that turns the reply into a script for the same document.
 * Fields are checked in a fixed order, so the first failing one names the error.
 */
#include "bridge/posted_message.h"

#include "bridge/document_script.h"

#include <limits>
#include <nlohmann/json.hpp>
#include <vector>

#include "bridge/reply_script.h"
#include "http_syntax.h"
#include "json_reader.h"
#include "web_view_presence.h"

namespace bridge {

namespace {

using nlohmann::json;

// The message object itself and the value of its "options" name each member once; other
// objects (the payload's, the headers) keep the reader's own rule: the last one wins.
bool is_checked_object(std::size_t depth, const std::string* member) {
    return depth == 1 || (depth == 2 && member && *member == "options");
}

common::Result<json> parse_message_object(std::string_view text) {
    auto message = read_json(text, is_checked_object);
    if (!message) return common::Failure{message.error()};
    // A valid JSON text that is not an object, such as an array or a number, fails here.
    if (!message->is_object()) return common::fail("invalid type: expected a message object");
    return message;
}

const json* member(const json& object, std::string_view name) {
    auto found = object.find(name);
    return found == object.end() ? nullptr : &*found;
}

common::Result<const json*> required(const json& object, std::string_view name) {
    const json* value = member(object, name);
    if (!value) return common::fail("missing field `" + std::string(name) + "`");
    return value;
}

common::Result<std::string> string_member(const json& object, std::string_view name) {
    auto value = required(object, name);
    if (!value) return common::Failure{value.error()};
    if (!(*value)->is_string()) {
        return common::fail("invalid type for `" + std::string(name) + "`: expected a string");
    }
    return (*value)->get<std::string>();
}

common::Result<std::uint32_t> callback_id_member(const json& object, std::string_view name) {
    auto value = required(object, name);
    if (!value) return common::Failure{value.error()};
    const json& id = **value;
    // nlohmann::json stores non-negative integers as unsigned, so -1, 1.5 and "1" fail the type
    // test. 4294967296 passes the type test and fails the range test.
    if (!id.is_number_unsigned() ||
        id.get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max()) {
        return common::fail("invalid value for `" + std::string(name) +
                            "`: expected an integer from 0 to 4294967295");
    }
    return static_cast<std::uint32_t>(id.get<std::uint64_t>());
}

common::Result<std::vector<platform::HttpHeader>> headers_member(const json& options) {
    std::vector<platform::HttpHeader> headers;
    const json* object = member(options, "headers");
    if (!object) return headers;
    if (!object->is_object()) return common::fail("invalid type for `headers`: expected an object");
    // The first bad header fails the whole message; no headers are kept from it.
    for (const auto& [name, value] : object->items()) {
        if (!value.is_string()) {
            return common::fail("invalid type for header `" + name + "`: expected a string");
        }
        const auto& text = value.get_ref<const std::string&>();
        if (!is_http_token(name) || !is_http_field_value(text)) {
            return common::fail("invalid header `" + name + "` `" + text + "`");
        }
        headers.push_back({name, text});
    }
    return headers;
}

// "headers" and "customProtocolIpcBlocked" of "options", absent or null meaning none.
common::Result<void> read_options(const json& message, PostedCall& call) {
    const json* options = member(message, "options");
    // Absent or null options leave the headers empty and ipc_blocked unchanged.
    if (!options || options->is_null()) return {};
    if (!options->is_object()) {
        return common::fail("invalid type for `options`: expected an object or null");
    }
    auto headers = headers_member(*options);
    if (!headers) return common::Failure{headers.error()};
    call.request.headers = std::move(*headers);
    // An absent customProtocolIpcBlocked keeps PostedCall's own default.
    if (const json* blocked = member(*options, "customProtocolIpcBlocked")) {
        if (!blocked->is_boolean()) {
            return common::fail("invalid type for `customProtocolIpcBlocked`: expected a boolean");
        }
        call.ipc_blocked = blocked->get<bool>();
    }
    return {};
}

}  // namespace

common::Result<PostedCall> read_posted_message(const platform::PostedMessage& message,
                                               std::string_view webview_label) {
    auto parsed = parse_message_object(message.text);
    if (!parsed) return common::Failure{parsed.error()};
    json& object = *parsed;

    PostedCall call;
    auto& request = call.request;
    auto command = string_member(object, "cmd");
    if (!command) return common::Failure{command.error()};
    request.command = std::move(*command);
    auto callback = callback_id_member(object, "callback");
    if (!callback) return common::Failure{callback.error()};
    request.callback = *callback;
    auto error = callback_id_member(object, "error");
    if (!error) return common::Failure{error.error()};
    request.error = *error;
    // Options are read before payload, so a bad options value is reported even when payload is
    // also missing.
    COMMON_TRY(read_options(object, call));
    auto payload = required(object, "payload");
    if (!payload) return common::Failure{payload.error()};
    // required has just shown the member exists, so find cannot return end here.
    request.body = std::move(*object.find("payload"));  // a copy would recurse per level
    auto key = string_member(object, "__MORVY_INVOKE_KEY__");
    if (!key) return common::Failure{key.error()};
    request.invoke_key = std::move(*key);

    // The message's source must parse as a URL, which becomes the caller URL.
    auto caller = common::Url::parse(message.source);
    if (!caller) return common::fail("the posting document's address is not a valid URL");
    request.caller_url = std::move(*caller);
    request.webview_label = webview_label;
    // The window label is set to the web view label.
    request.window_label = webview_label;
    request.document = message.document;
    return call;
}

std::string too_large_message_text() {
    return "message is larger than " + std::to_string(platform::kLongestPageInput) + " bytes";
}

std::string console_error_script(std::string_view description) {
    // The description is written as a JSON string literal, so quotes and backslashes in it stay
    // inside console.error's argument. Invalid UTF-8 becomes U+FFFD.
    return "console.error(" +
           json(description).dump(-1, ' ', false, json::error_handler_t::replace) + ")";
}

void handle_posted_message(const framework::AppHandle& app, const CallGate& gate,
                           std::shared_ptr<ChannelDataStore> store, std::string_view webview_label,
                           platform::PostedMessage message) {
    // A message for a web view that is not present is dropped without any reply.
    if (!has_webview(app, webview_label)) return;
    // An oversized message is never parsed; the page only gets a console error.
    if (message.too_large) {
        (void)evaluate_in_document(app, webview_label, message.document,
                                   console_error_script(too_large_message_text()));
        return;
    }
    auto call = read_posted_message(message, webview_label);
    if (!call) {
        (void)evaluate_in_document(app, webview_label, message.document,
                                   console_error_script(call.error().message));
        return;
    }
    // The target copies what the reply needs before the request is moved into the gate.
    ScriptReplyTarget target{call->request.command, call->request.callback, call->request.error,
                             call->ipc_blocked, call->request.document};
    // The sink captures app, an owned copy of the label, the shared store and the target by value.
    // The reply may arrive after this call returns, and webview_label is only a view.
    gate.dispatch_page_call(
        app, std::move(call->request),
        framework::ReplySink([app, label = std::string(webview_label), store = std::move(store),
                              target = std::move(target)](framework::InvokeReply reply) {
            send_script_reply(app, label, *store, target, std::move(reply));
        }));
}

}  // namespace bridge
