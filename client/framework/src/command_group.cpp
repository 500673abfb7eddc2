#include "framework/command_group.h"

#include "framework/app.h"

namespace framework {

bool NamedCommands::handle(const AppHandle& app, Invoke& call) {
    auto found = commands_.find(call.command);
    if (found == commands_.end()) return false;
    found->second(app, call);
    return true;
}

namespace {

// The drag region's double press: maximise the calling window, or restore it.
void toggle_maximize(const AppHandle& app, Invoke& call) {
    auto applied = app.apply(call.window_label, platform::window_command::ToggleMaximize{});
    if (applied) {
        call.reply.reply(reply::Json{"null"});
    } else {
        call.reply.reply(reply::Failure{applied.error().message});
    }
}

}  // namespace

CommandGroupTable builtin_command_groups() {
    CommandGroupTable groups;
    for (const char* name : {"app", "image", "menu", "path", "resources", "tray", "webview"}) {
        groups.emplace(name, std::make_shared<NamedCommands>());
    }
    groups.emplace("window", std::make_shared<NamedCommands>(
                                 std::map<std::string, NamedCommands::Command, std::less<>>{
                                     {"internal_toggle_maximize", toggle_maximize}}));
    return groups;
}

}  // namespace framework
