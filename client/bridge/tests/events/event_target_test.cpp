#include "bridge/events/event_target.h"

#include <gtest/gtest.h>

namespace bridge {
namespace {

using Kind = EventTarget::Kind;
using nlohmann::json;

TEST(EventTargetJson, EveryKindIsWrittenCompactKindFirstAndReadBack) {
    const std::pair<EventTarget, std::string_view> cases[] = {
        {{Kind::Any, {}}, R"({"kind":"Any"})"},
        {{Kind::App, {}}, R"({"kind":"App"})"},
        {{Kind::AnyLabel, "main"}, R"({"kind":"AnyLabel","label":"main"})"},
        {{Kind::Window, "main"}, R"({"kind":"Window","label":"main"})"},
        {{Kind::Webview, ""}, R"({"kind":"Webview","label":""})"},
        {{Kind::WebviewWindow, "a \"b\""}, R"({"kind":"WebviewWindow","label":"a \"b\""})"},
    };
    for (const auto& [target, text] : cases) {
        EXPECT_EQ(to_json(target).dump(), text);
        auto read = event_target_from_json(json::parse(text));
        ASSERT_TRUE(read) << text << ": " << read.error().message;
        EXPECT_EQ(*read, target) << text;
    }
}

TEST(EventTargetJson, ReadingIgnoresExtraKeysAndALabelOfAnUnlabelledKind) {
    auto read = event_target_from_json(json::parse(R"({"label":"x","kind":"App","more":1})"));
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, EventTarget::app());
}

TEST(EventTargetJson, ReadingFailsWithTheReadersReason) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {R"({"kind":"Window"})", "missing field `label`"},
        {R"({"label":"main"})", "missing field `kind`"},
        {R"({"kind":"window","label":"main"})",
         "unknown variant `window`, expected one of `Any`, `AnyLabel`, `App`, `Window`, "
         "`Webview`, `WebviewWindow`"},
        {R"({"kind":7})", "invalid type: integer `7`, expected a target kind"},
        {R"({"kind":"AnyLabel","label":null})", "invalid type: null, expected a string"},
        {R"({"kind":"AnyLabel","label":["main"]})", "invalid type: sequence, expected a string"},
        {R"("Any")", "invalid type: string \"Any\", expected an event target"},
        {R"(null)", "invalid type: null, expected an event target"},
        {R"(1.5)", "invalid type: floating point `1.5`, expected an event target"},
    };
    for (const auto& [text, reason] : cases) {
        auto read = event_target_from_json(json::parse(text));
        ASSERT_FALSE(read) << text;
        EXPECT_EQ(read.error().message, reason) << text;
    }
}

TEST(EventTargetReach, FollowsTheTargetsOfEmissionAndListener) {
    const EventTarget listeners[] = {
        {Kind::Any, {}},          {Kind::App, {}},         {Kind::AnyLabel, "main"},
        {Kind::Window, "main"},   {Kind::Webview, "main"}, {Kind::WebviewWindow, "main"},
        {Kind::AnyLabel, "Main"}, {Kind::Window, "other"}, {Kind::WebviewWindow, "other"},
    };
    // One column per listener above.
    const std::pair<EmissionTarget, std::string_view> rows[] = {
        {EventTarget{Kind::Any, {}}, "111111111"},
        {EventTarget{Kind::App, {}}, "110000000"},
        {EventTarget{Kind::AnyLabel, "main"}, "101111000"},
        {EventTarget{Kind::Window, "main"}, "101100000"},
        {EventTarget{Kind::Webview, "main"}, "101010000"},
        {EventTarget{Kind::WebviewWindow, "main"}, "101001000"},
        {EventTarget{Kind::AnyLabel, "MAIN"}, "100000000"},
        {EventTarget{Kind::WebviewWindow, "other"}, "100000001"},
        {WindowOf{"main"}, "100101000"},
        {WindowOf{"other"}, "100000011"},
    };
    for (std::size_t row = 0; row < std::size(rows); ++row) {
        const auto& [emission, expected] = rows[row];
        for (std::size_t column = 0; column < std::size(listeners); ++column) {
            EXPECT_EQ(reaches(emission, listeners[column]), expected[column] == '1')
                << "row " << row << ", listener " << to_json(listeners[column]).dump();
        }
    }
}

}  // namespace
}  // namespace bridge
