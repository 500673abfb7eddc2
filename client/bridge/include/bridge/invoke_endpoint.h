#pragma once
// The invoke endpoint: one HTTP POST per page call to http://ipc.localhost/<command>, served by
// the web view itself and answered by one HTTP response.

#include <cstddef>
#include <string_view>

#include "bridge/call_gate.h"
#include "bridge/command_request.h"
#include "common/result.h"
#include "framework/app.h"
#include "framework/invoke.h"
#include "platform/web_view_host.h"

namespace bridge {

// The longest request body the endpoint reads, far beyond any real call; a longer one is
// answered 500 without being read to its end.
inline constexpr std::size_t kMaxEndpointBody = platform::kLongestPageInput;

// Reads a POST of the endpoint into a command request; the first failure's text is final.
// The window label is the web view's label.
common::Result<CommandRequest> read_endpoint_request(const platform::IpcRequest& request,
                                                     std::string_view webview_label);

// On the event loop: answers the preflight, a wrong method, a gone web view or an unreadable
// request at once; hands any other call to the gate with a reply sink that answers it later.
// The gate decides on the call's head; the body of an admitted call is read next, while the
// loop serves other work, when the host hands it over later.
void handle_invoke_request(const framework::AppHandle& app, const CallGate& gate,
                           std::string_view webview_label, platform::IpcRequest request,
                           platform::IpcResponder responder);

// The endpoint's reply sink, from any thread: status 200 with "morvy-response" "ok" or "error".
void send_endpoint_reply(platform::IpcResponder& responder, framework::InvokeReply reply);

// The response for a reply, before the cross-origin headers.
platform::IpcResponse endpoint_reply_response(framework::InvokeReply reply);

// Sets the two cross-origin headers, replacing same-named ones, then answers with `response`.
// Every answer of the endpoint goes through here.
void add_bridge_cors_headers(platform::IpcResponder& responder, platform::IpcResponse response);

}  // namespace bridge
