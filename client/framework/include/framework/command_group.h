#pragma once
// The framework's command groups: what a page calls as "plugin:<group>|<command>".

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "framework/invoke.h"

namespace framework {

class AppHandle;

class CommandGroup {
  public:
    virtual ~CommandGroup() = default;
    // Runs `call`, whose command is the part after "|", and replies through it, at once or
    // later from any thread. False, with the reply unsent, for a command it does not know.
    virtual bool handle(const AppHandle& app, Invoke& call) = 0;
    // Document `document_id` of web view `webview_label` has gone: a group that holds something
    // for it lets go of it, and keeps nothing for it later. From the event loop.
    virtual void document_ended(std::string_view /*webview_label*/,
                                const std::string& /*document_id*/) {}
};

using CommandGroupTable = std::map<std::string, std::shared_ptr<CommandGroup>, std::less<>>;

// A group whose commands are functions, by name.
class NamedCommands final : public CommandGroup {
  public:
    using Command = std::function<void(const AppHandle&, Invoke&)>;
    explicit NamedCommands(std::map<std::string, Command, std::less<>> commands = {})
        : commands_(std::move(commands)) {}
    bool handle(const AppHandle& app, Invoke& call) override;

  private:
    std::map<std::string, Command, std::less<>> commands_;
};

// The built-in groups that the framework itself owns: "app", "image", "menu", "path",
// "resources", "tray", "webview" and "window". Of their commands only the app group's
// "identifier", "name" and "version" and the window group's "internal_toggle_maximize" are
// implemented; the page bridge adds the "event" group and the channel transport.
CommandGroupTable builtin_command_groups();

}  // namespace framework
