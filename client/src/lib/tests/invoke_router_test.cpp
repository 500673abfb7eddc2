#include "client/invoke_router.h"

#include <gtest/gtest.h>

#include "scripted_window_list.h"

namespace {

using client::CommandReply;
using Kind = client::CommandReply::Kind;
using nlohmann::json;

class InvokeRouter : public ::testing::Test {
  protected:
    InvokeRouter()
        : services_{{windows_, [] { return std::optional<std::filesystem::path>(); },
                     "/nonexistent/Sonquill", [](std::string) { return true; }},
                    state_} {
        windows_.windows = {{.handle = 10, .title = u"player", .process_id = 5}};
    }

    std::optional<CommandReply> call(std::string_view name, client::CommandArguments arguments) {
        return client::route_command(name, arguments, services_);
    }

    client::testing::ScriptedWindowList windows_;
    client::NativeMediaState state_;
    client::RouterServices services_;
};

TEST_F(InvokeRouter, NamesMatchWholeAndExactly) {
    for (const char* name :
         {"App_info", "app_info ", "app_inf", "list_share_source", "LIST_SHARE_SOURCES",
          "start_process_audi", "start_process_audio\n", "stop_process_audio", "plugin:app|name",
          "select_process_audio_sourcex", "", "stop_process_audio_commanD"}) {
        EXPECT_FALSE(call(name, json::object())) << name;
    }
    for (const char* name : {"app_info", "list_share_sources", "start_process_audio",
                             "stop_process_audio_command", "select_process_audio_source"}) {
        EXPECT_TRUE(call(name, json::object())) << name;
    }
}

TEST_F(InvokeRouter, RepliesOfCommandsWithoutArguments) {
    const CommandReply app_info{Kind::Success, R"({"name":"Tessovi's Hub","platform":"windows"})"};
    for (const client::CommandArguments& arguments :
         {client::CommandArguments{json::object()},
          client::CommandArguments{json::parse(R"([1,{"a":2}])")},
          client::CommandArguments{std::vector<std::uint8_t>{1, 2}}}) {
        EXPECT_EQ(call("app_info", arguments), app_info);
        EXPECT_EQ(call("stop_process_audio_command", arguments),
                  (CommandReply{Kind::Success, "true"}));
        EXPECT_EQ(
            call("list_share_sources", arguments),
            (CommandReply{
                Kind::Success,
                R"([{"id":"window:10:morvy","name":"player","sourceType":"window","processId":5}])"}));
    }
}

TEST_F(InvokeRouter, SourceIdArgumentFailures) {
    struct Case {
        client::CommandArguments arguments;
        std::string reason;
    };
    const Case cases[] = {
        {json::object(), "command {} missing required key sourceId"},
        {json(nullptr), "command {} missing required key sourceId"},
        {json::parse(R"(["window:10:morvy"])"), "command {} missing required key sourceId"},
        {json::parse(R"({"sourceid":"window:10:morvy"})"),
         "command {} missing required key sourceId"},
        {std::vector<std::uint8_t>{},
         "command {} expected a value for key sourceId but the IPC call used a bytes payload"},
        {json::parse(R"({"sourceId":5})"), "invalid type: integer `5`, expected a string"},
        {json::parse(R"({"sourceId":-1.5})"),
         "invalid type: floating point `-1.5`, expected a string"},
        {json::parse(R"({"sourceId":true})"), "invalid type: boolean `true`, expected a string"},
        {json::parse(R"({"sourceId":null})"), "invalid type: null, expected a string"},
        {json::parse(R"({"sourceId":[]})"), "invalid type: sequence, expected a string"},
        {json::parse(R"({"sourceId":{}})"), "invalid type: map, expected a string"},
    };
    for (const std::string command : {"start_process_audio", "select_process_audio_source"}) {
        for (const auto& c : cases) {
            std::string reason = c.reason;
            if (const auto at = reason.find("{}"); at != std::string::npos)
                reason.replace(at, 2, command);
            const std::string text =
                "invalid args `sourceId` for command `" + command + "`: " + reason;
            EXPECT_EQ(call(command, c.arguments), (CommandReply{Kind::Failure, json(text).dump()}));
        }
    }
}

TEST_F(InvokeRouter, SelectAndStartTakeTheSourceId) {
    EXPECT_EQ(
        call("select_process_audio_source", json{{"sourceId", "window:10:morvy"}, {"extra", 1}}),
        (CommandReply{Kind::Success, "true"}));
    EXPECT_EQ(call("select_process_audio_source", json{{"sourceId", ""}}),
              (CommandReply{Kind::Success, "false"}));
    EXPECT_EQ(call("start_process_audio", json{{"sourceId", "window:11:morvy"}}),
              (CommandReply{Kind::Success, "false"}));
    // A listed id gets as far as the resource directory, which this fixture cannot name.
    EXPECT_EQ(call("start_process_audio", json{{"sourceId", "window:10:morvy"}}),
              (CommandReply{Kind::Failure, R"("unknown path")"}));
}

}  // namespace
