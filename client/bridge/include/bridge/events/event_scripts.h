#pragma once
// The scripts that carry events into a page. The page keeps its listeners in the window
// property "__internal_unstable_listeners_object_id__": an object without prototype mapping
// each event name to an object without prototype, which maps each event id to
// {target, handlerId}. The page's dispatch function, the window property
// "__internal_unstable_listeners_function_id__", calls them.

#include <span>
#include <string>
#include <string_view>

#include "bridge/events/event_ids.h"

namespace bridge {

// Adds listener `id` of `event`, with `target_json` and page callback `handler`, to the page's
// registry, creating the registry and the event's object when they are missing. `event` must
// be a valid event name, `target_json` a JSON text.
std::string listen_script(std::string_view event, EventId id, std::string_view target_json,
                          std::uint32_t handler);

// Calls the page's dispatch function, if the document has one, with {event, payload} and the
// ids of the listeners the emission reaches. `payload_json`, one JSON value, reaches the page as
// exactly that value.
std::string emit_script(std::string_view event, std::string_view payload_json,
                        std::span<const EventId> ids);

}  // namespace bridge
