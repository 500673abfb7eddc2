#pragma once
// The message fallback: one JSON text per page call, posted through the web view's message
// channel and answered by a script run in the page.

#include <string_view>

#include "bridge/call_gate.h"
#include "bridge/command_request.h"
#include "bridge/reply_channel.h"
#include "common/result.h"
#include "framework/app.h"
#include "platform/web_view_host.h"

namespace bridge {

struct PostedCall {
    CommandRequest request;
    bool ipc_blocked = false;  // "customProtocolIpcBlocked" of "options"
};

// Reads a posted message strictly: strict JSON within the page reader's limits (nesting,
// values), the members and their types, "options" absent or null or an object, "headers" valid
// in HTTP, no member named twice in the message or in "options", nothing but white space
// around the object. The payload is moved out of the parsed message, never copied. The window
// label is the web view's label.
common::Result<PostedCall> read_posted_message(const platform::PostedMessage& message,
                                               std::string_view webview_label);

// What the page's console shows for a message too large to read.
std::string too_large_message_text();

// "console.error(" + the description as a JSON string + ")".
std::string console_error_script(std::string_view description);

// On the event loop: drops the message when the web view is gone; shows an unreadable one, or
// one the host marked too large, on the page's console; hands any other call to the gate with a
// script reply sink.
void handle_posted_message(const framework::AppHandle& app, const CallGate& gate,
                           std::shared_ptr<ChannelDataStore> store, std::string_view webview_label,
                           platform::PostedMessage message);

}  // namespace bridge
