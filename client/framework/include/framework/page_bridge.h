#pragma once
// What the framework asks of the page bridge: the scripts of every document, the page's
// requests and messages, and the delivery of events into pages.

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "framework/window_event.h"
#include "platform/web_view_host.h"

namespace framework {

class AppHandle;

class PageBridge {
  public:
    virtual ~PageBridge() = default;

    // Called on the event loop when a web view is created, before its page loads.
    virtual std::vector<std::string> document_scripts(std::string_view window_label,
                                                      std::string_view webview_label) = 0;
    // Called on the event loop for every request of the "ipc" protocol and every posted
    // message of web view `webview_label`.
    virtual void handle_ipc_request(const AppHandle& app, std::string_view webview_label,
                                    platform::IpcRequest request,
                                    platform::IpcResponder responder) = 0;
    virtual void handle_message(const AppHandle& app, std::string_view webview_label,
                                platform::PostedMessage message) = 0;
    // Called on the event loop when a document of web view `webview_label` has gone: whatever is
    // held for it is released at once.
    virtual void document_ended(std::string_view webview_label, const std::string& document_id) = 0;
};

// Delivers events into pages. emit and emit_to are safe from any thread; the emissions one
// thread makes reach a page in that order.
class EventDelivery {
  public:
    virtual ~EventDelivery() = default;

    virtual common::Result<void> emit(const AppHandle& app, std::string_view event,
                                      const nlohmann::json& payload) = 0;
    virtual common::Result<void> emit_to(const AppHandle& app, std::string_view label,
                                         std::string_view event, const nlohmann::json& payload) = 0;
    // Called on the event loop for each window event, before the application's listeners.
    virtual void window_event(const AppHandle& app, std::string_view window_label,
                              const WindowEvent& event) = 0;
    // Whether a page asked to hold the closing of this window (asked on the event loop).
    virtual bool holds_close(std::string_view window_label) = 0;
};

}  // namespace framework
