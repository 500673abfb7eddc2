#include "bridge/events/event_scripts.h"

#include <charconv>

#include "json_expression.h"

namespace bridge {

namespace {

constexpr std::string_view kListenersObject = "__internal_unstable_listeners_object_id__";
constexpr std::string_view kDispatchFunction = "__internal_unstable_listeners_function_id__";

// The longest decimal text of an id, and its separator.
constexpr std::size_t kMaxIdText = 11;

void append_number(std::string& out, std::uint32_t value) {
    char digits[kMaxIdText];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

}  // namespace

std::string listen_script(std::string_view event, EventId id, std::string_view target_json,
                          std::uint32_t handler) {
    const std::string registry = "window['" + std::string(kListenersObject) + "']";
    const std::string per_event = registry + "['" + std::string(event) + "']";
    std::string script =
        "(function () { if (" + registry + " === undefined) { Object.defineProperty(window, '" +
        std::string(kListenersObject) + "', { value: Object.create(null) }); } if (" + per_event +
        " === undefined) { Object.defineProperty(" + registry + ", '" + std::string(event) +
        "', { value: Object.create(null) }); } " + "Object.defineProperty(" + per_event + ", '";
    append_number(script, id);
    script += "', { value: { target: ";
    script += target_json;
    script += ", handlerId: ";
    append_number(script, handler);
    script += " }, configurable: true }); })()";
    return script;
}

std::string emit_script(std::string_view event, std::string_view payload_json,
                        std::span<const EventId> ids) {
    constexpr std::string_view head = "(function () { const fn = window['";
    constexpr std::string_view call = "']; fn && fn({event: '";
    constexpr std::string_view payload = "', payload: ";
    constexpr std::string_view between = "}, [";
    constexpr std::string_view tail = "]) })()";

    std::string script;
    script.reserve(head.size() + kDispatchFunction.size() + call.size() + event.size() +
                   payload.size() + json_parse_expression_size(payload_json) + between.size() +
                   ids.size() * kMaxIdText + tail.size());
    script += head;
    script += kDispatchFunction;
    script += call;
    script += event;
    script += payload;
    append_json_parse_expression(script, payload_json);
    script += between;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (i > 0) script += ',';
        append_number(script, ids[i]);
    }
    script += tail;
    return script;
}

}  // namespace bridge
