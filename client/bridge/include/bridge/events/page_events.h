#pragma once
// The page events as start-up installs them: the event delivery the framework is built with
// and the "event" command group, sharing one listener registry and one id counter.

#include <memory>

#include "bridge/events/event_commands.h"
#include "bridge/events/page_event_delivery.h"

namespace bridge {

struct PageEvents {
    std::shared_ptr<PageEventDelivery> delivery;
    std::shared_ptr<EventCommands> commands;
};

PageEvents make_page_events();

}  // namespace bridge
