#include "client/invoke_router.h"

#include <nlohmann/json.hpp>

#include "client/share_sources.h"

namespace client {

namespace {

CommandReply success(std::string json) {
    return {CommandReply::Kind::Success, std::move(json)};
}
CommandReply success(bool value) {
    return success(std::string(value ? "true" : "false"));
}
CommandReply failure(const common::Error& error) {
    return {CommandReply::Kind::Failure, nlohmann::json(error.message).dump()};
}

std::optional<CommandReply> start_process_audio_command(const CommandArguments& arguments,
                                                        const RouterServices& services) {
    auto source_id = text_argument(arguments, "start_process_audio", "sourceId");
    if (!source_id) return failure(source_id.error());
    const auto started = start_process_audio(services.capture, services.state, *source_id);
    return started ? success(*started) : failure(started.error());
}

std::optional<CommandReply> select_process_audio_source_command(const CommandArguments& arguments,
                                                                const RouterServices& services) {
    auto source_id = text_argument(arguments, "select_process_audio_source", "sourceId");
    if (!source_id) return failure(source_id.error());
    return success(select_process_audio_source(services.capture.windows, *source_id));
}

}  // namespace

std::string serialize_app_info(const AppInfo& info) {
    nlohmann::ordered_json json;
    json["name"] = info.name;
    json["platform"] = info.platform;
    return json.dump();
}

std::optional<CommandReply> route_command(std::string_view name, const CommandArguments& arguments,
                                          const RouterServices& services) {
    // The length picks the one candidate; the bytes must then match it whole.
    switch (name.size()) {
        case 8:
            if (name == "app_info") return success(serialize_app_info(AppInfo{}));
            break;
        case 18:
            if (name == "list_share_sources") {
                return success(list_share_sources(services.capture.windows));
            }
            break;
        case 19:
            if (name == "start_process_audio")
                return start_process_audio_command(arguments, services);
            break;
        case 26:
            if (name == "stop_process_audio_command") {
                return success(stop_process_audio_command(services.state));
            }
            break;
        case 27:
            if (name == "select_process_audio_source") {
                return select_process_audio_source_command(arguments, services);
            }
            break;
    }
    return std::nullopt;
}

}  // namespace client
