#include "client/command_arguments.h"

#include "common/json_description.h"

namespace client {

common::Result<std::string> text_argument(const CommandArguments& arguments,
                                          std::string_view command, std::string_view key) {
    const std::string prefix =
        "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: ";
    const auto* json = std::get_if<nlohmann::json>(&arguments);
    if (json == nullptr) {
        return common::fail(prefix + "command " + std::string(command) +
                            " expected a value for key " + std::string(key) +
                            " but the IPC call used a bytes payload");
    }
    const auto member = json->is_object() ? json->find(key) : json->end();
    if (member == json->end()) {
        return common::fail(prefix + "command " + std::string(command) + " missing required key " +
                            std::string(key));
    }
    if (!member->is_string()) {
        return common::fail(prefix + "invalid type: " + common::describe_json_value(*member) +
                            ", expected a string");
    }
    return member->get<std::string>();
}

}  // namespace client
