/*
 * Tests render_run_scripts, which takes a 20-character invoke key, and render_document_scripts.
 * That second function turns the result, a window label, a webview label and an AppConfiguration
 * into the page scripts. The tests require eight scripts in a fixed order with no "{{@"
 * placeholder left. The key must appear in the third script only. Data values must be passed
 * through JSON.parse of a quoted JSON string. The HTTPS scheme and the prototype freeze must
 * follow the configuration. A wrong-length key, an unknown window and any pattern but brownfield
 * must be refused.
 */
#include "bridge/page_scripts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace bridge {
namespace {

using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

// render_run_scripts checks this length. The "short" key in the last test is refused for it.
constexpr const char* kKey = "Kx7#q!Vz(]@9m&^/Pa$w";  // 20 Z85 characters

// Builds one window labelled "main", which is the label scripts_for asks for by default. use_https
// sets the window's scheme flag, and freeze sets the security policy's freezePrototype.
context::AppConfiguration configuration(bool use_https = false, bool freeze = false) {
    context::AppConfiguration configuration;
    context::WindowSettings window;
    window.label = "main";
    window.useHttpsScheme = use_https;
    configuration.windowList.push_back(window);
    configuration.securityPolicy.freezePrototype = freeze;
    return configuration;
}

// Renders the run scripts for kKey, then the document scripts for the given labels. If either
// fails, it records a test failure and returns an empty list, so each caller's size ASSERT stops
// the test.
std::vector<std::string> scripts_for(const context::AppConfiguration& configuration,
                                     std::string_view window = "main",
                                     std::string_view webview = "main") {
    auto run = render_run_scripts(kKey);
    EXPECT_TRUE(run) << run.error().message;
    if (!run) return {};
    auto scripts = render_document_scripts(*run, window, webview, configuration);
    EXPECT_TRUE(scripts) << scripts.error().message;
    return scripts ? *scripts : std::vector<std::string>{};
}

// Overlapping matches count too, because each search resumes one byte past the last match: "aaa"
// holds "aa" twice.
std::size_t count(const std::string& text, std::string_view part) {
    std::size_t found = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++found;
    return found;
}

TEST(PageScripts, EightScriptsInTheirOrderWithEveryPlaceholderFilled) {
    auto scripts = scripts_for(configuration());
    ASSERT_EQ(scripts.size(), 8u);
    EXPECT_THAT(scripts[0], HasSubstr("Object.defineProperty(window, 'ipc'"));
    EXPECT_THAT(scripts[1], HasSubstr("Object.defineProperty(window, 'isMorvy'"));
    EXPECT_THAT(scripts[2], HasSubstr("'postMessage', { value: postMessage }"));
    EXPECT_THAT(scripts[3], HasSubstr("'metadata'"));
    // The main script: pattern, ipc, core and the dispatch function, in this order.
    auto& main = scripts[4];
    // A part that is missing gives npos, the largest size_t. The chain of EXPECT_LT proves the
    // order of all four only because dispatch is also checked to be found.
    auto pattern = main.find("'__MORVY_PATTERN__'");
    auto ipc = main.find("'ipc', {");
    auto core = main.find("function convertFileSrc");
    auto dispatch = main.find("'__internal_unstable_listeners_function_id__'");
    EXPECT_THAT(main, StartsWith("(function () {"));
    EXPECT_LT(pattern, ipc);
    EXPECT_LT(ipc, core);
    EXPECT_LT(core, dispatch);
    EXPECT_NE(dispatch, std::string::npos);
    // The groups' scripts, each in a scope of its own.
    for (auto* group : {&scripts[5], &scripts[6], &scripts[7]}) {
        EXPECT_THAT(*group, StartsWith("(function () { "));
        EXPECT_TRUE(group->ends_with(" })();"));
    }
    EXPECT_THAT(scripts[5], HasSubstr("plugins, 'path'"));
    EXPECT_THAT(scripts[6], HasSubstr("unregisterListener: (event, eventId) => {"));
    EXPECT_THAT(scripts[7], HasSubstr("'data-morvy-drag-region'"));
    // A "{{@" sequence left in any script marks a placeholder that was not filled.
    for (auto& script : scripts) EXPECT_THAT(script, Not(HasSubstr("{{@")));
}

TEST(PageScripts, TheInvokeKeyIsInTheTransportOnceAndNowhereElse) {
    auto scripts = scripts_for(configuration());
    ASSERT_EQ(scripts.size(), 8u);
    // The key is checked in its quoted JSON.parse form, exactly once. The loop then checks that no
    // other script contains it and that the third script has no second bare copy.
    EXPECT_EQ(count(scripts[2], std::string("JSON.parse('\"") + kKey + "\"')"), 1u);
    for (std::size_t i = 0; i < scripts.size(); ++i) {
        EXPECT_EQ(count(scripts[i], kKey), i == 2 ? 1u : 0u) << "script " << i;
    }
}

TEST(PageScripts, DataValuesArriveAsParsedJson) {
    auto scripts = scripts_for(configuration());
    ASSERT_EQ(scripts.size(), 8u);
    // The script text holds four backslashes. The JavaScript string literal turns them into two,
    // and JSON.parse turns those into one, so sep is a single backslash.
    EXPECT_THAT(scripts[5],
                HasSubstr(R"(sep: JSON.parse('"\\\\"'), delimiter: JSON.parse('";"'))"));
    // With the default configuration, the pattern object is brownfield, the scheme is http and the
    // isolation origin is empty.
    EXPECT_THAT(scripts[4], HasSubstr(R"(deepFreeze(JSON.parse('{"pattern":"brownfield"}')))"));
    EXPECT_THAT(scripts[4], HasSubstr(R"(protocolScheme = JSON.parse('"http"'))"));
    EXPECT_THAT(scripts[4], HasSubstr(R"(isolationOrigin = JSON.parse('""'))"));
    EXPECT_THAT(
        scripts[2],
        HasSubstr(R"(fetchChannelDataCommand = JSON.parse('"plugin:__MORVY_CHANNEL__|fetch"'))"));
}

TEST(PageScripts, TheHttpsSchemeAndThePrototypeFreezeFollowTheConfiguration) {
    auto plain = scripts_for(configuration());
    // The two flags are set together here, so each one is checked through its own expected text in
    // the main script.
    auto secure = scripts_for(configuration(/*use_https=*/true, /*freeze=*/true));
    ASSERT_EQ(plain.size(), 8u);
    ASSERT_EQ(secure.size(), 8u);
    EXPECT_THAT(secure[4], HasSubstr(R"(protocolScheme = JSON.parse('"https"'))"));
    EXPECT_THAT(secure[4], HasSubstr("Object.freeze(Object.prototype);"));
    EXPECT_THAT(plain[4], Not(HasSubstr("Object.freeze(Object.prototype);")));
}

TEST(PageScripts, MetadataHoldsTheLabelsAsJsonStrings) {
    auto config = configuration();
    // The window entry is renamed too, because render_document_scripts looks the window label up
    // in windowList and refuses a label it cannot find.
    config.windowList[0].label = "w\"1";
    auto scripts = scripts_for(config, "w\"1", "view\\2");
    ASSERT_EQ(scripts.size(), 8u);
    // In the metadata the labels are written straight in as JSON string literals, not through
    // JSON.parse, so w"1 becomes "w\"1".
    EXPECT_THAT(scripts[3], HasSubstr(R"(currentWindow: { label: "w\"1" })"));
    EXPECT_THAT(scripts[3], HasSubstr(R"(currentWebview: { label: "view\\2" })"));
}

TEST(PageScripts, RefusesWhatItCannotRender) {
    auto short_key = render_run_scripts("short");
    ASSERT_FALSE(short_key);
    EXPECT_EQ(short_key.error().message, "the invoke key must be 20 characters");

    auto run = render_run_scripts(kKey);
    ASSERT_TRUE(run);
    auto unknown = render_document_scripts(*run, "other", "other", configuration());
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().message, "no window \"other\" in the configuration");

    // A valid key and a known window are used here, so the pattern is the only thing left to
    // refuse.
    auto isolation = configuration();
    isolation.securityPolicy.pattern = context::ApplicationPattern::Isolation;
    auto refused = render_document_scripts(*run, "main", "main", isolation);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "the page scripts support only the brownfield pattern");
}

}  // namespace
}  // namespace bridge
