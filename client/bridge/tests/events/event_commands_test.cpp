#include "bridge/events/event_commands.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "bridge/events/event_arguments.h"
#include "bridge/events/event_scripts.h"
#include "bridge/events/page_events.h"
#include "json_reader.h"
#include "page_events_app.h"

namespace bridge {
namespace {

using nlohmann::json;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Kind = EventTarget::Kind;
using testing::emitted;

// The reply as a text: the JSON of a value, or "error: " and the failure's text.
std::string text(const framework::InvokeReply& reply) {
    if (const auto* value = std::get_if<framework::reply::Json>(&reply)) return value->text;
    if (const auto* failure = std::get_if<framework::reply::Failure>(&reply)) {
        return "error: " + failure->value.get<std::string>();
    }
    return "raw";
}

class EventCommandsTest : public ::testing::Test {
  protected:
    std::string call(std::string command, framework::InvokeBody body,
                     std::string webview = "main") {
        return text(app.call(*app.commands, std::move(command), std::move(body), webview));
    }
    std::string listen(std::string_view event, json target, std::string webview = "main") {
        return call("listen", json{{"event", event}, {"target", target}, {"handler", 9}}, webview);
    }

    testing::PageEventsApp app{{"main", "second"}};
};

TEST_F(EventCommandsTest, ListenRunsTheListenScriptInTheCallersWebViewAndRepliesTheId) {
    const json window_main = {{"kind", "Window"}, {"label", "main"}};
    EXPECT_EQ(listen("native-process-audio", window_main), "0");
    EXPECT_EQ(listen("", {{"kind", "Any"}}, "second"), "1");
    EXPECT_THAT(app.scripts(0),
                ElementsAre(listen_script("native-process-audio", 0,
                                          R"({"kind":"Window","label":"main"})", 9)));
    EXPECT_THAT(app.scripts(1), ElementsAre(listen_script("", 1, R"({"kind":"Any"})", 9)));

    // From now on emissions name the new ids.
    ASSERT_TRUE(app.delivery->emit_to(app.handle(), "main", "native-process-audio", "AAAA"));
    ASSERT_TRUE(app.delivery->emit(app.handle(), "", nullptr));
    EXPECT_EQ(app.scripts(0).back(), emitted("native-process-audio", R"("AAAA")", {0}));
    EXPECT_EQ(app.scripts(1).back(), emitted("", "null", {1}));
}

TEST_F(EventCommandsTest, AListenWithBadArgumentsTakesNoIdAndRunsNothing) {
    EXPECT_EQ(listen("two words", {{"kind", "Any"}}),
              "error: invalid args `event` for command `listen`: Event name must include only "
              "alphanumeric characters, `-`, `/`, `:` and `_`.");
    EXPECT_EQ(listen("event", {{"kind", "Window"}}),
              "error: invalid args `target` for command `listen`: missing field `label`");
    EXPECT_EQ(call("listen", json{{"event", "e"}, {"target", {{"kind", "Any"}}}, {"handler", -1}}),
              "error: invalid args `handler` for command `listen`: invalid value: integer `-1`, "
              "expected u32");
    EXPECT_EQ(call("listen", std::vector<std::uint8_t>{1, 2}),
              "error: invalid args `event` for command `listen`: command listen expected a value "
              "for key event but the IPC call used a bytes payload");
    EXPECT_THAT(app.scripts(0), IsEmpty());
    EXPECT_EQ(listen("event", {{"kind", "Any"}}), "0");
}

TEST_F(EventCommandsTest, AListenWhoseScriptCannotBeHandedOverUsesAnIdAndRegistersNothing) {
    EXPECT_EQ(listen("event", {{"kind", "Any"}}), "0");
    app.stop();
    EXPECT_EQ(listen("event", {{"kind", "Any"}}),
              "error: the window's event loop no longer accepts messages");
    EXPECT_EQ(app.ids->take(), 2u);
    const auto registry = app.registry->lock();
    ASSERT_NE(testing::listeners_of(registry, "main", "event"), nullptr);
    EXPECT_THAT(*testing::listeners_of(registry, "main", "event"),
                ElementsAre(PageListener{EventTarget::any(), 0}));
}

TEST_F(EventCommandsTest, UnlistenRemovesTheIdFromEveryWebViewAndIgnoresUnknownIds) {
    EXPECT_EQ(listen("event", {{"kind", "Any"}}, "main"), "0");
    EXPECT_EQ(listen("event", {{"kind", "Any"}}, "second"), "1");
    EXPECT_EQ(call("unlisten", json{{"event", "event"}, {"eventId", 12345}}), "null");
    EXPECT_EQ(call("unlisten", json{{"event", "other"}, {"eventId", 1}}), "null");
    // Called from another web view than the listener's.
    EXPECT_EQ(call("unlisten", json{{"event", "event"}, {"eventId", 1}}, "main"), "null");
    {
        const auto registry = app.registry->lock();
        EXPECT_NE(testing::listeners_of(registry, "main", "event"), nullptr);
        EXPECT_EQ(testing::listeners_of(registry, "second", "event"), nullptr);
    }
    EXPECT_EQ(call("unlisten", json{{"event", "event"}, {"eventId", "0"}}),
              "error: invalid args `eventId` for command `unlisten`: invalid type: string \"0\", "
              "expected u32");
    // Unlisten runs no script: the page removes its own side.
    EXPECT_EQ(app.scripts(0).size(), 1u);
    EXPECT_EQ(app.scripts(1).size(), 1u);
}

TEST_F(EventCommandsTest, EmitAndEmitToDeliverThePayloadOrNull) {
    EXPECT_EQ(listen("event", {{"kind", "Any"}}), "0");
    EXPECT_EQ(listen("event", {{"kind", "App"}}), "1");
    EXPECT_EQ(call("emit", json{{"event", "event"}}), "null");
    EXPECT_EQ(call("emit", json{{"event", "event"}, {"payload", {{"b", {1, 2}}}}}), "null");
    EXPECT_EQ(call("emit_to",
                   json{{"target", {{"kind", "App"}}}, {"event", "event"}, {"payload", nullptr}}),
              "null");
    EXPECT_EQ(call("emit_to", json{{"target", {{"kind", "Window"}, {"label", "main"}}},
                                   {"event", "event"},
                                   {"payload", "x"}}),
              "null");
    EXPECT_EQ(call("emit_to", json{{"event", "event"}}),
              "error: invalid args `target` for command `emit_to`: command emit_to missing "
              "required key target");
    EXPECT_EQ(call("emit", json{{"event", "a.b"}, {"payload", 1}}),
              "error: invalid args `event` for command `emit`: Event name must include only "
              "alphanumeric characters, `-`, `/`, `:` and `_`.");
    // A payload as deep as a page's JSON may be, in a body one level deeper, travels whole.
    json deep = json::array();
    for (std::size_t depth = 1; depth < kMaxJsonDepth - 1; ++depth) {
        deep = json::array({std::move(deep)});
    }
    EXPECT_EQ(call("emit", json{{"event", "event"}, {"payload", deep}}), "null");
    auto scripts = app.scripts(0);
    scripts.erase(scripts.begin(), scripts.begin() + 2);
    EXPECT_THAT(
        scripts,
        ElementsAre(emitted("event", "null", {0, 1}), emitted("event", R"({"b":[1,2]})", {0, 1}),
                    emitted("event", "null", {0, 1}), emitted("event", R"("x")", {0}),
                    emitted("event", deep.dump(), {0, 1})));
}

TEST_F(EventCommandsTest, TheGroupKnowsOnlyItsFourCommands) {
    framework::Invoke invoke{"listen_all",
                             json::object(),
                             {},
                             "main",
                             "main",
                             framework::ReplySink([](framework::InvokeReply) {
                                 ADD_FAILURE() << "replied"; })};
    EXPECT_FALSE(app.commands->handle(app.handle(), invoke));
}

TEST(PageEvents, TheCommandsAndTheDeliveryShareOneRegistry) {
    auto events = make_page_events();
    testing::PageEventsApp app;
    const json body = {{"event", "e"}, {"target", {{"kind", "Any"}}}, {"handler", 1}};
    EXPECT_EQ(text(app.call(*events.commands, "listen", body)), "0");
    ASSERT_TRUE(events.delivery->emit(app.handle(), "e", nullptr));
    EXPECT_THAT(app.scripts(0), ElementsAre(listen_script("e", 0, R"({"kind":"Any"})", 1),
                                            emitted("e", "null", {0})));
}

}  // namespace
}  // namespace bridge
