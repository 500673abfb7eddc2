#pragma once
// The one dispatcher of every page call: is the page local, does the call carry this run's
// invoke key, may the command run; then the client's router or a framework command group.

#include <string>
#include <string_view>

#include "bridge/command_request.h"
#include "common/url.h"
#include "framework/app.h"
#include "framework/asset_origin.h"
#include "framework/command_group.h"
#include "framework/invoke.h"

namespace bridge {

// The channel transport's fetch, which runs without a grant from any page.
inline constexpr std::string_view kChannelFetchCommand = "plugin:__MORVY_CHANNEL__|fetch";

// Whether the page at `caller` is local: the framework's asset origin (framework::
// kAssetOriginHost, without a port), or the scheme, host and port of the front end. (No custom
// scheme is registered, so none is local through one.)
bool is_local_page(const common::Url& caller, const common::Url& frontend_url);

class CallGate {
  public:
    // `groups`: the framework's command groups by name, the bridge's own among them.
    CallGate(std::string invoke_key, framework::CommandGroupTable groups);

    // On the event loop. Sends the call's one reply through `reply`, at once or later from the
    // command's thread, or none when the key is wrong: then one line goes to standard error.
    void dispatch_page_call(const framework::AppHandle& app, CommandRequest request,
                            framework::ReplySink reply) const;

    // dispatch_page_call in two steps, for a transport that reads a call's body only once the
    // call may run. The first takes the whole decision from everything but the body: it
    // refuses through `reply` or drops the call, as dispatch_page_call would, and returns false,
    // or returns true. The second runs an admitted call.
    bool admit_page_call(const framework::AppHandle& app, const CommandRequest& request,
                         framework::ReplySink& reply) const;
    void route_admitted_call(const framework::AppHandle& app, CommandRequest request,
                             framework::ReplySink reply) const;

    // On the event loop: tells every command group that the document has gone.
    void document_ended(std::string_view webview_label, const std::string& document_id) const;

  private:
    std::string invoke_key_;
    framework::CommandGroupTable groups_;
};

}  // namespace bridge
