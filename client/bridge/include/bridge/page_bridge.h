#pragma once
// The page bridge as the framework sees it: the scripts of every document, and the page's calls
// over the invoke endpoint and the message fallback, all through one call gate.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/call_gate.h"
#include "bridge/reply_channel.h"
#include "framework/command_group.h"
#include "framework/page_bridge.h"

namespace bridge {

using DocumentScripts = std::function<std::vector<std::string>(std::string_view window_label,
                                                               std::string_view webview_label)>;

class PageBridge final : public framework::PageBridge {
  public:
    // `groups`: the framework's command groups ("event" among them); the bridge adds its
    // channel group "__MORVY_CHANNEL__". `scripts`: what every document gets injected.
    PageBridge(std::string invoke_key, framework::CommandGroupTable groups,
               DocumentScripts scripts);

    std::vector<std::string> document_scripts(std::string_view window_label,
                                              std::string_view webview_label) override;
    void handle_ipc_request(const framework::AppHandle& app, std::string_view webview_label,
                            platform::IpcRequest request,
                            platform::IpcResponder responder) override;
    void handle_message(const framework::AppHandle& app, std::string_view webview_label,
                        platform::PostedMessage message) override;
    // Every command group lets go of what it holds for the document.
    void document_ended(std::string_view webview_label, const std::string& document_id) override;

  private:
    std::shared_ptr<ChannelDataStore> channel_;
    CallGate gate_;
    DocumentScripts scripts_;
};

// For start-up: the bridge to hand to the framework's builder.
std::shared_ptr<framework::PageBridge> make_page_bridge(std::string invoke_key,
                                                        framework::CommandGroupTable groups,
                                                        DocumentScripts scripts);

}  // namespace bridge
