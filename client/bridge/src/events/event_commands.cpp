#include "bridge/events/event_commands.h"

#include "bridge/document_script.h"
#include "bridge/events/event_scripts.h"
#include "framework/app.h"

namespace bridge {

namespace {

using framework::reply::Failure;
using framework::reply::Json;

}  // namespace

bool EventCommands::handle(const framework::AppHandle& app, framework::Invoke& call) {
    Command command = nullptr;
    if (call.command == "listen") {
        command = &EventCommands::listen;
    } else if (call.command == "unlisten") {
        command = &EventCommands::unlisten;
    } else if (call.command == "emit") {
        command = &EventCommands::emit;
    } else if (call.command == "emit_to") {
        command = &EventCommands::emit_to;
    } else {
        return false;
    }
    // The pool's tasks are copyable functions; the call is not.
    auto task_call = std::make_shared<framework::Invoke>(std::move(call));
    app.spawn([self = shared_from_this(), command, app, task_call] {
        ((*self).*command)(app, *task_call);
    });
    return true;
}

void EventCommands::document_ended(std::string_view webview_label, const std::string& document_id) {
    registry_->end_document(webview_label, document_id);
}

void EventCommands::listen(const framework::AppHandle& app, framework::Invoke& call) {
    auto arguments = read_listen_arguments(call.body);
    if (!arguments) return call.reply.reply(Failure{arguments.error().message});
    const EventId id = ids_->take();
    const auto script =
        listen_script(arguments->event, id, to_json(arguments->target).dump(), arguments->handler);
    if (auto handed = evaluate_in_document(app, call.webview_label, call.document, script);
        !handed) {
        return call.reply.reply(Failure{handed.error().message});
    }
    registry_->add(call.webview_label, call.document.id, arguments->event,
                   PageListener{std::move(arguments->target), id});
    call.reply.reply(Json{std::to_string(id)});
}

void EventCommands::unlisten(const framework::AppHandle&, framework::Invoke& call) {
    auto arguments = read_unlisten_arguments(call.body);
    if (!arguments) return call.reply.reply(Failure{arguments.error().message});
    registry_->remove(arguments->event, arguments->event_id);
    call.reply.reply(Json{"null"});
}

void EventCommands::emit(const framework::AppHandle& app, framework::Invoke& call) {
    deliver(app, call, read_emit_arguments(std::move(call.body)));
}

void EventCommands::emit_to(const framework::AppHandle& app, framework::Invoke& call) {
    deliver(app, call, read_emit_to_arguments(std::move(call.body)));
}

void EventCommands::deliver(const framework::AppHandle& app, framework::Invoke& call,
                            common::Result<EmitArguments> arguments) {
    if (!arguments) return call.reply.reply(Failure{arguments.error().message});
    auto emitted = delivery_->emit_to(app, arguments->target, arguments->event, arguments->payload);
    if (!emitted) return call.reply.reply(Failure{emitted.error().message});
    call.reply.reply(Json{"null"});
}

}  // namespace bridge
