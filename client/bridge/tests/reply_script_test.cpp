#include "bridge/reply_script.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "bridge/posted_message.h"
#include "gate_fixture.h"
#include "json_expression.h"

namespace bridge::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::StartsWith;

constexpr std::string_view kRunCallback = "window.__MORVY_INTERNALS__.runCallback(";

// A JSON object of exactly `size` bytes whose string holds a backslash and a single quote.
std::string json_object_of_size(std::size_t size) {
    std::string object = R"({"k":"\\')";
    object += std::string(size - object.size() - 2, 'x');
    object += "\"}";
    return object;
}

// The reply script that hands `json` to callback `id`.
std::string answered(std::uint32_t id, std::string_view json) {
    return std::string(kRunCallback) + std::to_string(id) + ", " + json_parse_expression(json) +
           ")";
}

std::string fetch_script(std::uint32_t callback, std::string_view data_id) {
    return "window.__MORVY_INTERNALS__.invoke('plugin:__MORVY_CHANNEL__|fetch', null, { headers: "
           "{ 'Morvy-Channel-Id': '" +
           std::string(data_id) +
           "' } }).then((response) => window.__MORVY_INTERNALS__.runCallback(" +
           std::to_string(callback) + ", response)).catch(console.error)";
}

// The data id a fetch script asks for; empty when it is none.
std::string data_id_of(std::string_view script) {
    constexpr std::string_view head = "'Morvy-Channel-Id': '";
    const auto at = script.find(head);
    if (at == std::string_view::npos) return {};
    script.remove_prefix(at + head.size());
    return std::string(script.substr(0, script.find('\'')));
}

TEST(CallbackScriptTest, EveryValueIsHandedOverAsJsonTextForThePageToParse) {
    // Whatever its kind and size: as a script literal, an own "__proto__" member would become
    // the prototype, and deep nesting would overflow the page's script parser.
    for (const std::string json :
         {json_object_of_size(100), json_object_of_size(20000),
          std::string(R"({"__proto__":{"polluted":1}})"), std::string(R"("text")"),
          std::string("1"), std::string(5000, '[') + std::string(5000, ']')}) {
        EXPECT_EQ(callback_script(5, json).value(),
                  std::string(kRunCallback) + "5, " + json_parse_expression(json) + ")")
            << json.substr(0, 40);
    }
    // White space around the value is dropped.
    EXPECT_EQ(callback_script(1, " \n[1] ").value(),
              std::string(kRunCallback) + "1, " + json_parse_expression("[1]") + ")");
    EXPECT_THAT(callback_script(1, "[1,").error().message, StartsWith("[json.exception"));
    EXPECT_THAT(callback_script(1, "").error().message, StartsWith("[json.exception"));
}

TEST(CallbackScriptTest, TheJsonParseExpressionEscapesOnlyWhatBreaksTheLiteral) {
    EXPECT_EQ(json_parse_expression(R"({"a":"\"\\'"})"),
              R"(window.__MORVY_INTERNALS__.parseJson('{"a":"\\"\\\\\'"}'))");
    // Line breaks between tokens would end the literal.
    EXPECT_EQ(json_parse_expression("[1,\r\n2]"),
              R"(window.__MORVY_INTERNALS__.parseJson('[1,\r\n2]'))");
    for (const std::string json : {"", "[]", R"(["\\''"])", "[\n]"}) {
        EXPECT_EQ(json_parse_expression_size(json), json_parse_expression(json).size()) << json;
    }
}

class ScriptReplyTest : public GateTest {
  protected:
    std::string script(framework::InvokeReply reply, bool blocked = true,
                       std::string command = "c") {
        return reply_script(*store_, {std::move(command), 21, 22, blocked, front_end_document()},
                            std::move(reply));
    }
    // The channel fetch, as the page of `document` makes it, for `data_id`.
    std::optional<std::string> fetch(std::string data_id,
                                     platform::Document document = front_end_document()) {
        auto call = request(std::string(kChannelFetchCommand));
        call.headers = {{"morvy-channel-id", std::move(data_id)}};
        call.document = std::move(document);
        return dispatch(std::move(call));
    }
};

TEST_F(ScriptReplyTest, BuildsTheCallbackScriptOfEachReplyKind) {
    const std::string run(kRunCallback);
    EXPECT_EQ(script(framework::reply::Json{"{\"a\":1}"}), answered(21, "{\"a\":1}"));
    EXPECT_EQ(script(framework::reply::Raw{{0, 255}}), answered(21, "[0,255]"));
    EXPECT_EQ(script(framework::reply::Raw{{}}), answered(21, "[]"));
    EXPECT_EQ(script(framework::reply::Failure{"x"}), answered(22, "\"x\""));
    EXPECT_EQ(script(framework::reply::Failure{nlohmann::json{{"code", 1}}}),
              answered(22, "{\"code\":1}"));
    // A reply that is no JSON value reaches the failure callback with the reader's words.
    const auto failed = run + "22, window.__MORVY_INTERNALS__.parseJson('\"[json.exception";
    EXPECT_THAT(script(framework::reply::Json{"{"}), StartsWith(failed));
    EXPECT_THAT(script(framework::reply::Json{""}), StartsWith(failed));
}

TEST_F(ScriptReplyTest, TheReplyChannelRunsSmallRepliesInline) {
    const std::string run(kRunCallback);
    const auto inline_json = json_object_of_size(8191);
    EXPECT_EQ(script(framework::reply::Json{inline_json}, false), answered(21, inline_json));
    EXPECT_EQ(script(framework::reply::Json{"\"text\""}, false), answered(21, "\"text\""));
    // Scalars never take the channel, however long.
    const std::string long_string = "\"" + std::string(9000, 'y') + "\"";
    EXPECT_EQ(script(framework::reply::Json{long_string}, false), answered(21, long_string));
    std::string sevens = "7";
    for (int i = 1; i < 1023; ++i) sevens += ",7";
    EXPECT_EQ(script(framework::reply::Raw{std::vector<std::uint8_t>(1023, 7)}, false),
              run + "21, new Uint8Array([" + sevens + "]).buffer)");
    EXPECT_EQ(script(framework::reply::Failure{"x"}, false), answered(22, "\"x\""));
    // A reply that only looks like an object never runs as script.
    EXPECT_THAT(script(framework::reply::Json{"{x: alert(1)}"}, false),
                StartsWith(run + "22, window.__MORVY_INTERNALS__.parseJson('\"[json.exception"));
}

TEST_F(ScriptReplyTest, LargeRepliesAreStoredAndFetchedOnceByTheirOwnDocument) {
    const auto big = json_object_of_size(8192);
    const auto json_script = script(framework::reply::Json{big}, false);
    const auto json_id = data_id_of(json_script);
    EXPECT_EQ(json_script, fetch_script(21, json_id));
    const auto raw_script =
        script(framework::reply::Raw{std::vector<std::uint8_t>(1024, 9)}, false);
    const auto raw_id = data_id_of(raw_script);
    EXPECT_EQ(raw_script, fetch_script(21, raw_id));
    EXPECT_NE(json_id, raw_id);

    // Another document, a frame of any origin, cannot take them, and leaves them in place.
    const platform::Document frame{"frame", "https://other.example"};
    EXPECT_EQ(fetch(json_id, frame), R"(error "data not found")");
    EXPECT_EQ(fetch(raw_id, frame), R"(error "data not found")");

    EXPECT_EQ(fetch(json_id), "ok " + big);
    EXPECT_EQ(fetch(json_id), R"(error "data not found")");
    EXPECT_EQ(fetch("+" + raw_id), "raw " + std::string(1024, '\x09'));
    EXPECT_EQ(fetch(raw_id), R"(error "data not found")");
    for (const std::string bad : {"", "-1", "1 ", "x", "4294967296", "\xc3\xa9"}) {
        EXPECT_EQ(fetch(bad), R"(error "missing channel id header")") << bad;
    }
    auto unnamed = request(std::string(kChannelFetchCommand));
    EXPECT_EQ(dispatch(std::move(unnamed)), R"(error "missing channel id header")");
    auto other = request("plugin:__MORVY_CHANNEL__|other");
    EXPECT_EQ(dispatch(std::move(other)),
              R"(error "Command plugin:__MORVY_CHANNEL__|other not allowed by ACL")");
}

TEST_F(ScriptReplyTest, TheFetchAndBlockedMessagesNeverUseTheChannel) {
    const auto big = json_object_of_size(9000);
    EXPECT_EQ(script(framework::reply::Json{big}, true), answered(21, big));
    EXPECT_EQ(script(framework::reply::Json{big}, false, std::string(kChannelFetchCommand)),
              answered(21, big));
    EXPECT_EQ(
        script(framework::reply::Raw{std::vector<std::uint8_t>(2000, 1)}, true).find("invoke("),
        std::string::npos);
}

TEST_F(ScriptReplyTest, AMessageWithoutOptionsGetsItsLargeReplyThroughTheChannel) {
    // The page's transport: a message without options, then the fetch the script asks for.
    const auto big = json_object_of_size(9000);
    auto echo = [&](std::string options) {
        app_.on_loop([&] {
            handle_posted_message(
                app_.handle(), gate_, store_, "main",
                {R"({"cmd":"echo_body","callback":3,"error":4,)" + options + R"("payload":)" + big +
                     R"(,"__MORVY_INVOKE_KEY__":")" + std::string(kKey) + "\"}",
                 front_end_page(), front_end_document()});
        });
    };
    echo("");
    echo(R"("options":{"customProtocolIpcBlocked":true},)");
    const auto scripts = app_.scripts();
    ASSERT_EQ(scripts.size(), 2u);
    const auto id = data_id_of(scripts[0]);
    EXPECT_THAT(scripts, ElementsAre(fetch_script(3, id), answered(3, big)));
    EXPECT_EQ(fetch(id), "ok " + big);
    EXPECT_EQ(fetch(id), R"(error "data not found")");
}

TEST(ChannelDataStoreTest, StoresFromManyThreadsUnderDistinctIds) {
    ChannelDataStore store;
    std::vector<std::vector<std::uint32_t>> ids(4);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&store, &ids, t] {
            for (int i = 0; i < 100; ++i) {
                ChannelBody body = framework::reply::Json{std::to_string(t * 1000 + i)};
                ids[t].push_back(store.store("page", std::move(body)).value());
            }
        });
    }
    for (auto& thread : threads) thread.join();
    std::set<std::string> bodies;
    for (const auto& of_thread : ids) {
        for (const auto id : of_thread) {
            auto body = store.take(id, "page");
            ASSERT_TRUE(body) << id;
            bodies.insert(std::get<framework::reply::Json>(*body).text);
        }
    }
    EXPECT_EQ(bodies.size(), 400u);
}

TEST(ChannelDataStoreTest, AnEndedDocumentsEntriesGoAndNoneIsStoredForItLater) {
    ChannelDataStore store;
    const auto stored = [&](const char* document) {
        return store.store(document, ChannelBody(framework::reply::Json{document}));
    };
    const auto gone = stored("page").value();
    const auto kept = stored("other").value();
    store.end_document("page");
    EXPECT_FALSE(store.take(gone, "page"));
    EXPECT_FALSE(stored("page"));
    EXPECT_TRUE(store.take(kept, "other"));
}

}  // namespace
}  // namespace bridge::testing
