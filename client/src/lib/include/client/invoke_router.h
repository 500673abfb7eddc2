#pragma once
// The client's command handler: the five native commands, dispatched by name.

#include <optional>
#include <string>
#include <string_view>

#include "client/capture_control.h"
#include "client/command_arguments.h"
#include "client/native_media_state.h"

namespace client {

// The one reply of a recognised command: a JSON text on success, or a JSON value (here
// always a string) on failure.
struct CommandReply {
    enum class Kind { Success, Failure };
    Kind kind = Kind::Success;
    std::string json;

    bool operator==(const CommandReply&) const = default;
};

// "app_info"'s record: the product name and the operating system.
struct AppInfo {
    std::string_view name = "Tessovi's Hub";
    std::string_view platform = "windows";
};

// {"name":…,"platform":…}, compact.
std::string serialize_app_info(const AppInfo& info);

// What the bodies reach besides their arguments: the capture environment (window list,
// resource directory, the application's emit) and the registered NativeMediaState.
struct RouterServices {
    CaptureEnvironment capture;
    NativeMediaState& state;
};

// Runs the command named `name` and returns its reply; nothing for a name that is not one of
// the five (the bridge then answers "not found"). Names match whole, byte for byte.
std::optional<CommandReply> route_command(std::string_view name, const CommandArguments& arguments,
                                          const RouterServices& services);

}  // namespace client
