/*
 * Ties a page's two ways in, IPC requests and posted messages, to one CallGate and one
 * ChannelDataStore. The constructor builds the store and registers ChannelCommands over it among
 * the command groups handed to the gate. Replies that posted-message handling parks in the store
 * can therefore be fetched later through the gate. Document scripts come from the optional
 * DocumentScripts callback.
 */
#include "bridge/page_bridge.h"

#include "bridge/invoke_endpoint.h"
#include "bridge/posted_message.h"

namespace bridge {

namespace {

framework::CommandGroupTable with_channel(framework::CommandGroupTable groups,
                                          std::shared_ptr<ChannelDataStore> store) {
    // insert_or_assign replaces any group the caller already put under kChannelGroup.
    groups.insert_or_assign(std::string(kChannelGroup),
                            std::make_shared<ChannelCommands>(std::move(store)));
    return groups;
}

}  // namespace

// gate_'s initializer uses channel_, so channel_ must be declared before gate_ in the class, since
// members initialize in declaration order.
PageBridge::PageBridge(std::string invoke_key, framework::CommandGroupTable groups,
                       DocumentScripts scripts)
    : channel_(std::make_shared<ChannelDataStore>()),
      gate_(std::move(invoke_key), with_channel(std::move(groups), channel_)),
      scripts_(std::move(scripts)) {}

std::vector<std::string> PageBridge::document_scripts(std::string_view window_label,
                                                      std::string_view webview_label) {
    // An empty callback yields no scripts rather than a failure.
    return scripts_ ? scripts_(window_label, webview_label) : std::vector<std::string>{};
}

void PageBridge::handle_ipc_request(const framework::AppHandle& app, std::string_view webview_label,
                                    platform::IpcRequest request,
                                    platform::IpcResponder responder) {
    handle_invoke_request(app, gate_, webview_label, std::move(request), std::move(responder));
}

void PageBridge::handle_message(const framework::AppHandle& app, std::string_view webview_label,
                                platform::PostedMessage message) {
    // The store goes along so that replies to posted messages can use the reply channel.
    handle_posted_message(app, gate_, channel_, webview_label, std::move(message));
}

void PageBridge::document_ended(std::string_view webview_label, const std::string& document_id) {
    gate_.document_ended(webview_label, document_id);
}

std::shared_ptr<framework::PageBridge> make_page_bridge(std::string invoke_key,
                                                        framework::CommandGroupTable groups,
                                                        DocumentScripts scripts) {
    return std::make_shared<PageBridge>(std::move(invoke_key), std::move(groups),
                                        std::move(scripts));
}

}  // namespace bridge
