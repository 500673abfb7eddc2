#pragma once
// The message fallback's replies: a short script run in the page that hands the reply to the
// page's callback, or, where allowed, the reply channel.

#include <cstdint>
#include <string>
#include <string_view>

#include "bridge/reply_channel.h"
#include "common/result.h"
#include "framework/app.h"
#include "framework/invoke.h"
#include "platform/web_view_host.h"

namespace bridge {

// What a script reply needs of its call.
struct ScriptReplyTarget {
    std::string command;
    std::uint32_t callback = 0;
    std::uint32_t error = 0;
    bool ipc_blocked = false;     // "customProtocolIpcBlocked": no reply channel
    platform::Document document;  // the caller, where the reply runs
};

// "window.__MORVY_INTERNALS__.runCallback(<id>, <value>)", where <value> gives the page
// exactly the JSON value of `json`. Fails with the JSON reader's description when `json` is not
// one JSON value.
common::Result<std::string> callback_script(std::uint32_t id, std::string_view json);

// The script that answers the call, storing a large body in `store` where the channel is used.
std::string reply_script(ChannelDataStore& store, const ScriptReplyTarget& target,
                         framework::InvokeReply reply);

// The script reply sink, from any thread: runs reply_script in the calling document; its result
// is not awaited, and a reply whose document has gone is dropped.
void send_script_reply(const framework::AppHandle& app, std::string_view webview_label,
                       ChannelDataStore& store, const ScriptReplyTarget& target,
                       framework::InvokeReply reply);

}  // namespace bridge
