/*
 * Turns a command's reply into a script for the calling document. reply_script chooses by reply
 * kind: failures go to the error callback, and raw bytes and JSON text go to the success callback,
 * either inline or through the reply channel. Inline JSON passes callback_script, which accepts
 * only text that is exactly one JSON value. Anything else calls the error callback with the
 * reader's description instead. send_script_reply evaluates the result in the target document and
 * ignores the outcome.
 */
#include "bridge/reply_script.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <type_traits>

#include "bridge/call_gate.h"
#include "bridge/document_script.h"
#include "json_reader.h"
#include "json_validation.h"
#include "reply_text.h"

namespace bridge {

namespace {

std::string_view trim_json_whitespace(std::string_view text) {
    while (!text.empty() && is_json_whitespace(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_json_whitespace(text.back())) text.remove_suffix(1);
    return text;
}

bool is_object_or_array(std::string_view json) {
    // Looks only at the first byte, so text with leading white space counts as neither.
    return !json.empty() && (json.front() == '{' || json.front() == '[');
}

std::string json_string(std::string_view text) {
    return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The reader's description of why `json` is not one JSON value.
std::string json_failure(std::string_view json) {
    auto read = read_json(json);
    return read ? "not a JSON value" : read.error().message;  // the reader is the stricter
}

std::string failure_script(const ScriptReplyTarget& target, std::string_view description) {
    // The description is encoded here, so the failure script needs no further check.
    return json_callback_script(std::to_string(target.error), json_string(description));
}

// A reply's JSON text as a script, or the failure callback with the reader's description.
std::string json_reply_script(std::uint32_t id, const ScriptReplyTarget& target,
                              std::string_view json) {
    auto script = callback_script(id, json);
    return script ? std::move(*script) : failure_script(target, script.error().message);
}

}  // namespace

common::Result<std::string> callback_script(std::uint32_t id, std::string_view json) {
    // Surrounding JSON white space is cut before the check, so " 1 " reaches the callback as 1.
    const std::string_view value = trim_json_whitespace(json);
    if (!is_one_json_value(value)) return common::fail(json_failure(value));
    return json_callback_script(std::to_string(id), value);
}

std::string reply_script(ChannelDataStore& store, const ScriptReplyTarget& target,
                         framework::InvokeReply reply) {
    // Replies to the channel's own fetch command never use the channel again. A target with
    // customProtocolIpcBlocked set always replies inline.
    const bool channel = target.command != kChannelFetchCommand && !target.ipc_blocked;
    return std::visit(
        [&](auto&& r) -> std::string {
            using R = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<R, framework::reply::Failure>) {
                // Failure values are dumped with invalid UTF-8 replaced, then checked like any
                // other JSON.
                return json_reply_script(
                    target.error, target,
                    r.value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
            } else if constexpr (std::is_same_v<R, framework::reply::Raw>) {
                if (channel) {
                    return send_on_reply_channel(store, target.document.id, std::move(r),
                                                 target.callback);
                }
                // Inline raw bytes are written as array text and validated as JSON like other
                // replies.
                return json_reply_script(target.callback, target, byte_array_text(r.bytes));
            } else {
                // Checked here too: the channel would run an inline reply unchecked.
                if (channel && is_object_or_array(r.text) && is_one_json_value(r.text)) {
                    return send_on_reply_channel(store, target.document.id, std::move(r),
                                                 target.callback);
                }
                return json_reply_script(target.callback, target, r.text);
            }
        },
        std::move(reply));
}

void send_script_reply(const framework::AppHandle& app, std::string_view webview_label,
                       ChannelDataStore& store, const ScriptReplyTarget& target,
                       framework::InvokeReply reply) {
    (void)evaluate_in_document(app, webview_label, target.document,
                               reply_script(store, target, std::move(reply)));
}

}  // namespace bridge
