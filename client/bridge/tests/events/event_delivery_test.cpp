#include "bridge/events/page_event_delivery.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "bridge/events/event_scripts.h"
#include "page_events_app.h"

namespace bridge {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Kind = EventTarget::Kind;
using testing::emitted;
namespace we = framework::window_event;

TEST(EmitScript, CallsTheDispatchFunctionWithTheEventAndTheIds) {
    EXPECT_EQ(emit_script("native-process-audio", R"("AAAA")", std::vector<EventId>{0, 4294967295}),
              "(function () { const fn = window['__internal_unstable_listeners_function_id__']; "
              "fn && fn({event: 'native-process-audio', payload: "
              "window.__MORVY_INTERNALS__.parseJson('\"AAAA\"')}, [0,4294967295]) })()");
    EXPECT_EQ(emit_script("", R"({"__proto__":"it's"})", {}),
              "(function () { const fn = window['__internal_unstable_listeners_function_id__']; "
              "fn && fn({event: '', payload: "
              "window.__MORVY_INTERNALS__.parseJson('{\"__proto__\":\"it\\'s\"}')}, []) })()");
}

TEST(ListenScript, DefinesTheRegistryTheEventsObjectAndTheEntry) {
    EXPECT_EQ(
        listen_script("morvy://resize", 7, R"({"kind":"Window","label":"main"})", 12),
        "(function () { if (window['__internal_unstable_listeners_object_id__'] === undefined) "
        "{ Object.defineProperty(window, '__internal_unstable_listeners_object_id__', { value: "
        "Object.create(null) }); } if (window['__internal_unstable_listeners_object_id__']"
        "['morvy://resize'] === undefined) { Object.defineProperty(window['__internal_unstable_"
        "listeners_object_id__'], 'morvy://resize', { value: Object.create(null) }); } "
        "Object.defineProperty(window['__internal_unstable_listeners_object_id__']"
        "['morvy://resize'], '7', { value: { target: {\"kind\":\"Window\",\"label\":\"main\"}, "
        "handlerId: 12 }, configurable: true }); })()");
}

class EmissionTest : public ::testing::Test {
  protected:
    void listen(std::string_view webview, std::string_view event, EventTarget target, EventId id) {
        app.registry->add(webview, testing::kPageDocument.id, event,
                          PageListener{std::move(target), id});
    }

    testing::PageEventsApp app{{"main", "second"}};
};

TEST_F(EmissionTest, EachWebViewWithListenersOfTheEventRunsOneScriptWithTheIdsReached) {
    listen("main", "native-process-audio", EventTarget::any(), 0);
    listen("main", "native-process-audio", {Kind::Window, "main"}, 1);
    listen("main", "native-process-audio", EventTarget::app(), 2);
    listen("second", "native-process-audio", {Kind::AnyLabel, "main"}, 3);
    listen("second", "native-process-audio", {Kind::Webview, "second"}, 4);
    listen("second", "other-event", EventTarget::app(), 5);

    auto& delivery = *app.delivery;
    ASSERT_TRUE(delivery.emit_to(app.handle(), "main", "native-process-audio", "AAAA"));
    ASSERT_TRUE(delivery.emit(app.handle(), "native-process-audio", {{"a", 1}}));
    ASSERT_TRUE(
        delivery.emit_to(app.handle(), EventTarget::app(), "native-process-audio", nullptr));
    // A web view with listeners of the event runs its script also when none is reached.
    ASSERT_TRUE(delivery.emit_to(app.handle(), "nobody", "other-event", nullptr));

    EXPECT_THAT(app.scripts(0),
                ElementsAre(emitted("native-process-audio", R"("AAAA")", {0, 1}),
                            emitted("native-process-audio", R"({"a":1})", {0, 1, 2}),
                            emitted("native-process-audio", "null", {0, 2})));
    EXPECT_THAT(app.scripts(1), ElementsAre(emitted("native-process-audio", R"("AAAA")", {3}),
                                            emitted("native-process-audio", R"({"a":1})", {3, 4}),
                                            emitted("native-process-audio", "null", {}),
                                            emitted("other-event", "null", {})));
}

TEST_F(EmissionTest, ThePayloadTravelsAsItsJsonText) {
    listen("main", "event", EventTarget::any(), 0);
    const nlohmann::json payloads[] = {
        "QUJD+/==",   "",         "say \"hi\"", "back\\slash", "line\nbreak",
        "\x7F",       "ç \u2028", nullptr,      1.25,          nlohmann::json::array({1, "a"}),
        {{"k", "v"}},
    };
    std::vector<std::string> expected;
    for (const auto& payload : payloads) {
        ASSERT_TRUE(app.delivery->emit(app.handle(), "event", payload));
        expected.push_back(emitted("event", payload.dump(), {0}));
    }
    EXPECT_EQ(app.scripts(0), expected);
}

TEST_F(EmissionTest, AnEmissionWithoutListenersSucceedsAndRunsNothing) {
    listen("main", "other-event", EventTarget::any(), 0);
    ASSERT_TRUE(app.delivery->emit_to(app.handle(), "main", "native-process-audio", "AAAA"));
    ASSERT_TRUE(app.delivery->emit(app.handle(), "", nullptr));
    EXPECT_THAT(app.scripts(0), IsEmpty());
    EXPECT_THAT(app.scripts(1), IsEmpty());
}

TEST_F(EmissionTest, AnIllegalNameOrAnUnwritablePayloadFailsBeforeAnythingRuns) {
    listen("main", "bad name", EventTarget::any(), 0);
    listen("main", "event", EventTarget::any(), 1);
    auto bad_name = app.delivery->emit(app.handle(), "bad name", nullptr);
    ASSERT_FALSE(bad_name);
    EXPECT_EQ(bad_name.error().message,
              "only alphanumeric, '-', '/', ':', '_' permitted for event names: bad name");
    auto ill_formed = app.delivery->emit(app.handle(), "bad\xFF", nullptr);
    ASSERT_FALSE(ill_formed);
    EXPECT_EQ(ill_formed.error().message,
              "only alphanumeric, '-', '/', ':', '_' permitted for event names: bad\uFFFD");
    auto bad_payload = app.delivery->emit_to(app.handle(), "main", "event", "\xFF");
    ASSERT_FALSE(bad_payload);
    EXPECT_THAT(bad_payload.error().message, ::testing::StartsWith("event payload: "));
    EXPECT_THAT(app.scripts(0), IsEmpty());
}

TEST_F(EmissionTest, AWebViewThatCannotTakeItsScriptStopsTheEmission) {
    listen("main", "event", EventTarget::any(), 0);
    listen("second", "event", EventTarget::any(), 1);
    {
        // The web view fails its scripts while the window is still listed.
        auto& view = *app.host.opened[0].view;
        std::lock_guard lock(view.mutex);
        view.destroyed = true;
    }
    // On the event loop a script is handed over at once, so its failure is seen.
    auto result = app.on_loop([&] { return app.delivery->emit(app.handle(), "event", 1); });
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "destroyed");
    EXPECT_THAT(app.scripts(1), IsEmpty());
}

TEST_F(EmissionTest, ACloseIsHeldByListenersOfThatWindowOnly) {
    const std::pair<EventTarget, bool> cases[] = {
        {EventTarget::any(), false},           {{Kind::AnyLabel, "main"}, false},
        {{Kind::Webview, "main"}, false},      {EventTarget::app(), false},
        {{Kind::Window, "Main"}, false},       {{Kind::Window, "main"}, true},
        {{Kind::WebviewWindow, "main"}, true},
    };
    EventId id = 0;
    for (const auto& [target, holds] : cases) {
        // Whichever web view holds the listener.
        listen("second", "morvy://close-requested", target, id);
        listen("main", "morvy://resize", {Kind::Window, "main"}, id + 1);
        EXPECT_EQ(app.delivery->holds_close("main"), holds) << to_json(target).dump();
        EXPECT_FALSE(app.delivery->holds_close("second"));
        app.registry->remove("morvy://close-requested", id);
        app.registry->remove("morvy://resize", id + 1);
        EXPECT_FALSE(app.delivery->holds_close("main"));
        id += 2;
    }
}

TEST_F(EmissionTest, AnEndedDocumentHoldsNothingAndGetsNothingFromNowOn) {
    const std::string next = "next";
    listen("main", "morvy://close-requested", {Kind::Window, "main"}, 0);
    listen("main", "native-process-audio", EventTarget::any(), 1);
    app.registry->add("main", next, "native-process-audio", {EventTarget::any(), 2});
    // A document of another web view that happens to carry the same id stays.
    listen("second", "native-process-audio", EventTarget::any(), 3);
    ASSERT_TRUE(app.delivery->holds_close("main"));

    app.commands->document_ended("main", testing::kPageDocument.id);
    // A listen that finishes after its document's end adds nothing.
    listen("main", "native-process-audio", EventTarget::any(), 4);
    EXPECT_FALSE(app.delivery->holds_close("main"));
    ASSERT_TRUE(app.delivery->emit(app.handle(), "native-process-audio", 7));

    EXPECT_THAT(app.scripts(0), ElementsAre(emitted("native-process-audio", "7", {2})));
    EXPECT_THAT(app.host.opened[0].view->script_documents, ElementsAre(next));
    EXPECT_THAT(app.scripts(1), ElementsAre(emitted("native-process-audio", "7", {3})));
}

TEST_F(EmissionTest, WindowEventsBecomePageEventsForThatWindow) {
    const std::string events[] = {
        "morvy://resize",          "morvy://move",
        "morvy://close-requested", "morvy://destroyed",
        "morvy://focus",           "morvy://blur",
        "morvy://scale-change",    "morvy://theme-changed",
        "morvy://drag-enter",      "morvy://drag-over",
        "morvy://drag-drop",       "morvy://drag-leave",
        "morvy://window-created",  "morvy://webview-created",
    };
    // One listener of each reach: the window, any target of its label, and another window.
    EventId id = 0;
    for (const auto& event : events) {
        listen("main", event, {Kind::Window, "main"}, id++);
        listen("main", event, {Kind::AnyLabel, "main"}, id++);
        listen("main", event, {Kind::WebviewWindow, "second"}, id++);
    }
    const std::vector<std::filesystem::path> paths = {u8"/tmp/a.txt", u8"/tmp/ç d.wav"};
    const std::pair<framework::WindowEvent, std::string> cases[] = {
        {we::Resized{{800, 600}}, R"({"height":600,"width":800})"},
        {we::Moved{{-8, 20}}, R"({"x":-8,"y":20})"},
        {we::CloseRequested{}, "null"},
        {we::Destroyed{}, "null"},
        {we::Focused{}, "null"},
        {we::Blurred{}, "null"},
        {we::ScaleFactorChanged{1.5, {1980, 1290}},
         R"({"scaleFactor":1.5,"size":{"height":1290,"width":1980}})"},
        {we::ThemeChanged{context::Theme::Dark}, R"("dark")"},
        {we::DragEnter{paths, {10.5, 20.25}},
         R"({"paths":["/tmp/a.txt","/tmp/ç d.wav"],"position":{"x":10.5,"y":20.25}})"},
        {we::DragOver{{1.5, 2}}, R"({"position":{"x":1.5,"y":2.0}})"},
        {we::DragDrop{paths, {3, 4}},
         R"({"paths":["/tmp/a.txt","/tmp/ç d.wav"],"position":{"x":3.0,"y":4.0}})"},
        {we::DragLeave{}, "null"},
        {we::WindowCreated{"second"}, R"({"label":"second"})"},
        {we::WebviewCreated{"second"}, R"({"label":"second"})"},
    };
    for (const auto& [event, payload] : cases) {
        app.delivery->window_event(app.handle(), "main", event);
    }
    std::vector<std::string> expected;
    for (EventId i = 0; i < std::size(cases); ++i) {
        const EventId window = 3 * i, any_label = 3 * i + 1, other = 3 * i + 2;
        std::vector<EventId> ids;
        if (events[i].starts_with("morvy://drag-")) {
            ids = {window, any_label};
        } else if (events[i].ends_with("-created")) {
            ids = {window, any_label, other};
        } else {
            ids = {window};
        }
        expected.push_back(emitted(events[i], cases[i].second, ids));
    }
    EXPECT_EQ(app.scripts(0), expected);
    EXPECT_THAT(app.scripts(1), IsEmpty());
}

TEST_F(EmissionTest, ALightThemeIsLight) {
    listen("main", "morvy://theme-changed", EventTarget::any(), 0);
    app.delivery->window_event(app.handle(), "main", we::ThemeChanged{context::Theme::Light});
    EXPECT_THAT(app.scripts(0), ElementsAre(emitted("morvy://theme-changed", R"("light")", {0})));
}

}  // namespace
}  // namespace bridge
