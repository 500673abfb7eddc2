#pragma once
// The "event" command group: "listen", "unlisten", "emit" and "emit_to". Each call runs as a
// task of the framework's task pool and replies when it is done.

#include <memory>
#include <string_view>

#include "bridge/events/event_arguments.h"
#include "bridge/events/event_ids.h"
#include "bridge/events/page_event_delivery.h"
#include "bridge/events/page_listener_registry.h"
#include "framework/command_group.h"

namespace bridge {

inline constexpr std::string_view kEventCommandGroup = "event";

// Created with std::make_shared: a running task keeps the group alive.
class EventCommands final : public framework::CommandGroup,
                            public std::enable_shared_from_this<EventCommands> {
  public:
    EventCommands(std::shared_ptr<PageListenerRegistry> registry,
                  std::shared_ptr<EventIdCounter> ids, std::shared_ptr<PageEventDelivery> delivery)
        : registry_(std::move(registry)), ids_(std::move(ids)), delivery_(std::move(delivery)) {}

    bool handle(const framework::AppHandle& app, framework::Invoke& call) override;
    // The document's listeners go, and with them any close it held.
    void document_ended(std::string_view webview_label, const std::string& document_id) override;

  private:
    using Command = void (EventCommands::*)(const framework::AppHandle&, framework::Invoke&);

    // The page's entry is written before the native one: an emission that reaches the page
    // first finds no entry for the new id and skips it.
    void listen(const framework::AppHandle& app, framework::Invoke& call);
    void unlisten(const framework::AppHandle& app, framework::Invoke& call);
    void emit(const framework::AppHandle& app, framework::Invoke& call);
    void emit_to(const framework::AppHandle& app, framework::Invoke& call);
    void deliver(const framework::AppHandle& app, framework::Invoke& call,
                 common::Result<EmitArguments> arguments);

    std::shared_ptr<PageListenerRegistry> registry_;
    std::shared_ptr<EventIdCounter> ids_;
    std::shared_ptr<PageEventDelivery> delivery_;
};

}  // namespace bridge
