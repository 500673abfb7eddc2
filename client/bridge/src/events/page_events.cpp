#include "bridge/events/page_events.h"

namespace bridge {

PageEvents make_page_events() {
    auto registry = std::make_shared<PageListenerRegistry>();
    auto delivery = std::make_shared<PageEventDelivery>(registry);
    auto commands = std::make_shared<EventCommands>(std::move(registry),
                                                    std::make_shared<EventIdCounter>(), delivery);
    return {std::move(delivery), std::move(commands)};
}

}  // namespace bridge
