/*
 * Tests read_posted_message and handle_posted_message. read_posted_message turns a posted message
 * (text, source URL, document) and a window label into a request: command, callback and error ids,
 * caller URL, JSON body, invoke key, headers taken from options, and a flag for blocked IPC. It is
 * strict at the top level and in options: missing, mistyped or repeated fields and unreadable JSON
 * are refused with fixed messages, while the payload and deeper objects keep the last of repeated
 * members. handle_posted_message reads the message with the fixture's gate and store and answers
 * with a script in the document that posted it. An unreadable message becomes a console.error
 * script. A wrong key gets no reply, and a message for a destroyed window is dropped.
 */
#include "bridge/posted_message.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "bridge/http_headers.h"
#include "bridge/reply_script.h"
#include "gate_fixture.h"

namespace bridge::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Builds a complete message with callback 11, error 12 and payload {"a":[1,2]}. options is
// inserted as raw JSON text, so callers can pass null, an array or text with repeated keys.
std::string message_text(std::string_view options = R"({"customProtocolIpcBlocked":true})",
                         std::string_view cmd = "app_info", std::string_view key = kKey) {
    return R"({"cmd":")" + std::string(cmd) + R"(","callback":11,"error":12,"options":)" +
           std::string(options) + R"(,"payload":{"a":[1,2]},"__MORVY_INVOKE_KEY__":")" +
           std::string(key) + R"("})";
}

// The source URL has a path and a query, so comparing caller_url checks that the full address is
// kept.
platform::PostedMessage posted(std::string text) {
    return {std::move(text), front_end_page("/app/room?x=1"), front_end_document()};
}

TEST(PostedMessageReadTest, FillsTheRequestFromTheMessage) {
    auto call = read_posted_message(
        posted(message_text(R"({"headers":{"Morvy-Channel-Id":"3","X-A":"b c"},"other":1})")),
        "main");
    ASSERT_TRUE(call) << call.error().message;
    const auto& request = call->request;
    EXPECT_EQ(request.command, "app_info");
    EXPECT_EQ(request.callback, 11u);
    EXPECT_EQ(request.error, 12u);
    EXPECT_EQ(request.caller_url.href(), front_end_page("/app/room?x=1"));
    // The body is a variant, and for a posted message it holds the parsed payload as JSON.
    EXPECT_EQ(std::get<nlohmann::json>(request.body), nlohmann::json::parse(R"({"a":[1,2]})"));
    EXPECT_EQ(request.invoke_key, kKey);
    // Headers keep the order they have in options.headers.
    EXPECT_THAT(request.headers, ElementsAre(platform::HttpHeader{"Morvy-Channel-Id", "3"},
                                             platform::HttpHeader{"X-A", "b c"}));
    EXPECT_EQ(request.window_label, "main");
    EXPECT_FALSE(call->ipc_blocked);

    // ipc_blocked is true only when customProtocolIpcBlocked is true. Null or empty options leave
    // it false and give no headers.
    for (const auto& [options, blocked] : std::vector<std::pair<std::string, bool>>{
             {"null", false}, {"{}", false}, {R"({"customProtocolIpcBlocked":true})", true}}) {
        auto read = read_posted_message(posted(message_text(options)), "main");
        ASSERT_TRUE(read) << options;
        EXPECT_EQ(read->ipc_blocked, blocked);
        EXPECT_TRUE(read->request.headers.empty());
    }
    // options may be left out entirely, the key may be empty when the message is read, and error
    // takes the top of the range 0 to 4294967295.
    auto without_options = read_posted_message(
        posted(
            R"({"cmd":"c","callback":0,"error":4294967295,"payload":null,"__MORVY_INVOKE_KEY__":""})"),
        "main");
    ASSERT_TRUE(without_options);
    EXPECT_EQ(without_options->request.error, 4294967295u);
    EXPECT_FALSE(without_options->ipc_blocked);
}

TEST(PostedMessageReadTest, RefusesAnythingButTheStrictForm) {
    const std::string key(kKey);
    // A callback given as the string "1" or the error as 2.5 fails as an invalid value, not a
    // type. A null key fails as a type. A header name with a space, an empty name, or a value with
    // a newline or a NUL is refused with both parts quoted. The NUL case builds its expected
    // string with an explicit length so the NUL is kept. The NUL offset equals the length of the
    // message, because the NUL follows the whole object.
    const struct {
        std::string text;
        std::string failure;
    } cases[] = {
        {R"({"cmd":"c","callback":1,"error":2,"__MORVY_INVOKE_KEY__":"k"})",
         "missing field `payload`"},
        {R"({"callback":1,"error":2,"payload":0,"__MORVY_INVOKE_KEY__":"k"})",
         "missing field `cmd`"},
        {R"({"cmd":"c","callback":1,"error":2,"payload":0})",
         "missing field `__MORVY_INVOKE_KEY__`"},
        {R"({"cmd":1,"callback":1,"error":2,"payload":0,"__MORVY_INVOKE_KEY__":"k"})",
         "invalid type for `cmd`: expected a string"},
        {R"({"cmd":"c","callback":-1,"error":2,"payload":0,"__MORVY_INVOKE_KEY__":"k"})",
         "invalid value for `callback`: expected an integer from 0 to 4294967295"},
        {R"({"cmd":"c","callback":4294967296,"error":2,"payload":0,"__MORVY_INVOKE_KEY__":"k"})",
         "invalid value for `callback`: expected an integer from 0 to 4294967295"},
        {R"({"cmd":"c","callback":1,"error":2.5,"payload":0,"__MORVY_INVOKE_KEY__":"k"})",
         "invalid value for `error`: expected an integer from 0 to 4294967295"},
        {R"({"cmd":"c","callback":"1","error":2,"payload":0,"__MORVY_INVOKE_KEY__":"k"})",
         "invalid value for `callback`: expected an integer from 0 to 4294967295"},
        {R"({"cmd":"c","callback":1,"error":2,"payload":0,"__MORVY_INVOKE_KEY__":null})",
         "invalid type for `__MORVY_INVOKE_KEY__`: expected a string"},
        {R"({"cmd":"c","cmd":"d","callback":1,"error":2,"payload":0,"__MORVY_INVOKE_KEY__":"k"})",
         "duplicate field `cmd`"},
        {message_text(R"({"headers":{},"headers":{}})"), "duplicate field `headers`"},
        {message_text(R"({"customProtocolIpcBlocked":true,"customProtocolIpcBlocked":false})"),
         "duplicate field `customProtocolIpcBlocked`"},
        {message_text("[]"), "invalid type for `options`: expected an object or null"},
        {message_text("true"), "invalid type for `options`: expected an object or null"},
        {message_text(R"({"headers":[]})"), "invalid type for `headers`: expected an object"},
        {message_text(R"({"headers":{"a":1}})"), "invalid type for header `a`: expected a string"},
        {message_text(R"({"headers":{"a b":"v"}})"), "invalid header `a b` `v`"},
        {message_text(R"({"headers":{"":"v"}})"), "invalid header `` `v`"},
        {message_text(R"({"headers":{"a":"x\ny"}})"), "invalid header `a` `x\ny`"},
        {message_text(R"({"headers":{"a":"x\u0000"}})"),
         std::string("invalid header `a` `x\0`", 23)},
        {message_text(R"({"customProtocolIpcBlocked":"yes"})"),
         "invalid type for `customProtocolIpcBlocked`: expected a boolean"},
        {message_text() + std::string("\0junk", 5),
         "invalid JSON: NUL byte at offset " + std::to_string(message_text().size())},
        {"\xEF\xBB\xBF" + message_text(), "invalid JSON: byte-order mark before the value"},
        // Refused before anything else is looked at: the message needs no key.
        {R"({"cmd":"c","payload":)" + std::string(3000, '[') + std::string(3000, ']') + "}",
         "invalid JSON: nested deeper than 256 levels"},
        {"[]", "invalid type: expected a message object"},
        {"\"x\"", "invalid type: expected a message object"},
    };
    for (const auto& c : cases) {
        auto call = read_posted_message(posted(c.text), "main");
        ASSERT_FALSE(call) << c.text;
        EXPECT_EQ(call.error().message, c.failure) << c.text;
    }
    // These reach the library's parse error: trailing text, a second object, a missing opening
    // brace, empty input, a lone surrogate escape, and a message cut off at 40 bytes.
    for (const std::string& text :
         {message_text() + "x", message_text() + "{}", message_text().substr(1), std::string(),
          std::string("{\"cmd\":\"\\ud800\"}"), message_text().substr(0, 40)}) {
        auto call = read_posted_message(posted(text), "main");
        ASSERT_FALSE(call) << text;
        EXPECT_THAT(call.error().message, StartsWith("[json.exception.parse_error")) << text;
    }
    // Trailing white space on its own is still accepted.
    auto trailing_space = read_posted_message(posted(message_text() + " \n"), "main");
    EXPECT_TRUE(trailing_space);
}

TEST(PostedMessageReadTest, OnlyTheMessageAndItsOptionsRefuseDuplicates) {
    // The payload, the headers and objects nested in options follow the reader: the last wins.
    auto call = read_posted_message(
        posted(
            R"({"cmd":"c","callback":1,"error":2,"options":{"headers":{"a":"1","a":"2"},"x":{"y":1,"y":2}},"payload":{"p":1,"p":2,"q":[{"r":1,"r":2}]},"__MORVY_INVOKE_KEY__":"k"})"),
        "main");
    ASSERT_TRUE(call) << call.error().message;
    EXPECT_EQ(std::get<nlohmann::json>(call->request.body)["p"], 2);
    // The repeated header "a" becomes a single entry with the later value.
    ASSERT_EQ(call->request.headers.size(), 1u);
    EXPECT_EQ(call->request.headers[0].value, "2");
}

// Posts a message to handle_posted_message inside app_.on_loop for window "main", by default from
// the front-end page and document. The lambda captures the arguments by reference, so on_loop must
// run it before post returns, and the tests read app_.scripts() right after posting.
class MessageTest : public GateTest {
  protected:
    void post(std::string text, std::string source = front_end_page(),
              platform::Document document = front_end_document()) {
        app_.on_loop([&] {
            handle_posted_message(app_.handle(), gate_, store_, "main",
                                  {std::move(text), std::move(source), std::move(document)});
        });
    }
};

// app_info's result arrives on callback 11. An unknown command and a call from a frame of another
// origin both answer on error callback 12, each in the document that posted it.
TEST_F(MessageTest, RepliesWithAScriptInTheDocumentThatPosted) {
    const platform::Document frame{"frame", "https://evil.example"};
    post(message_text());
    post(message_text(R"({"customProtocolIpcBlocked":true})", "no_such_command"));
    // The frame from another origin gets the ACL refusal even though its options are null and do
    // not block IPC.
    post(message_text("null", "app_info"), "https://evil.example/", frame);
    EXPECT_THAT(
        app_.scripts(),
        ElementsAre(callback_script(11, R"({"name":"Tessovi's Hub","platform":"windows"})").value(),
                    callback_script(12, R"("Command no_such_command not found")").value(),
                    callback_script(12, R"("Command app_info not allowed by ACL")").value()));
    EXPECT_THAT(app_.script_documents(),
                ElementsAre(front_end_document().id, front_end_document().id, frame.id));
}

TEST_F(MessageTest, AnOpaqueDocumentAtTheFrontEndsAddressIsRemote) {
    // A sandboxed frame of the front end, and a document the host could not place.
    post(message_text(), front_end_page(), {"sandboxed", "null"});
    // A document with an empty id gets no reply at all, so only the sandboxed frame is answered,
    // with the ACL refusal.
    post(message_text(), front_end_page(), {"", "null"});
    EXPECT_THAT(
        app_.scripts(),
        ElementsAre(callback_script(12, R"("Command app_info not allowed by ACL")").value()));
    EXPECT_THAT(app_.script_documents(), ElementsAre("sandboxed"));
}

// Reader errors are quoted as JSON inside console.error. The third error is a library message of
// any text, so the test checks that its argument is a valid JSON string.
TEST_F(MessageTest, AnUnreadableMessageGoesToThePageConsole) {
    post(R"({"cmd":"app_info","callback":-1,"error":2,"payload":0,"__MORVY_INVOKE_KEY__":"k"})");
    post(R"({"cmd":"app_info","callback":1,"error":2,"__MORVY_INVOKE_KEY__":"k"})");
    post("{\"cmd\":\"\xff\"}");
    const auto scripts = app_.scripts();
    ASSERT_EQ(scripts.size(), 3u);
    EXPECT_EQ(
        scripts[0],
        R"(console.error("invalid value for `callback`: expected an integer from 0 to 4294967295"))");
    EXPECT_EQ(scripts[1], R"(console.error("missing field `payload`"))");
    EXPECT_THAT(scripts[2], StartsWith("console.error(\"[json.exception.parse_error"));
    // substr(14, size - 15) strips "console.error(", which is 14 characters, and the closing
    // parenthesis, leaving the quoted argument.
    EXPECT_TRUE(nlohmann::json::accept(scripts[2].substr(14, scripts[2].size() - 15)));
}

TEST_F(MessageTest, AMessageTooLargeToReadGoesToTheConsoleOfItsDocument) {
    const platform::Document frame{"frame", front_end_document().origin};
    // The message carries too_large with empty text. The reply names the limit and runs in the
    // frame that posted it, not in the top document.
    app_.on_loop([&] {
        handle_posted_message(app_.handle(), gate_, store_, "main",
                              {{}, front_end_page(), frame, /*too_large=*/true});
    });
    EXPECT_THAT(app_.scripts(),
                ElementsAre(R"(console.error("message is larger than 16777216 bytes"))"));
    EXPECT_THAT(app_.script_documents(), ElementsAre("frame"));
}

// wide is an array of 80000 empty objects, well under the value cap and only two levels deep, so
// it is read in full and echoed back on callback 11.
TEST_F(MessageTest, DeepAndWideMessagesAreAnsweredAndSoIsTheNextCall) {
    std::string wide = "[{}";
    for (int i = 1; i < 80000; ++i) wide += ",{}";
    wide += "]";
    // 6000 unclosed brackets fail on depth even though the message has no key or callback, so the
    // failure goes to the console.
    post(R"({"cmd":"app_info","payload":)" + std::string(6000, '[') + "}");
    post(
        R"({"cmd":"echo_body","callback":11,"error":12,"options":{"customProtocolIpcBlocked":true},"payload":)" +
        wide + R"(,"__MORVY_INVOKE_KEY__":")" + std::string(kKey) + "\"}");
    // A normal call after both large messages is still answered with app_info's result on callback
    // 11.
    post(message_text());
    const auto scripts = app_.scripts();
    ASSERT_EQ(scripts.size(), 3u);
    EXPECT_EQ(scripts[0], R"(console.error("invalid JSON: nested deeper than 256 levels"))");
    EXPECT_EQ(scripts[1], callback_script(11, wide).value());
    EXPECT_THAT(scripts[2], StartsWith("window.__MORVY_INTERNALS__.runCallback(11, "
                                       "window.__MORVY_INTERNALS__.parseJson('{"));
}

TEST_F(MessageTest, AWrongKeyGetsNoReplyAndAGoneWebViewDropsTheMessage) {
    ::testing::internal::CaptureStderr();
    // The wrong key is reported on stderr by its field name and produces no script for the page.
    post(message_text(R"({"customProtocolIpcBlocked":true})", "app_info", "wrong"));
    EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr("__MORVY_INVOKE_KEY__"));
    EXPECT_TRUE(app_.scripts().empty());

    // After destroy_window the handler is called directly, not through on_loop, and must add no
    // script.
    app_.destroy_window();
    handle_posted_message(app_.handle(), gate_, store_, "main", posted(message_text()));
    EXPECT_TRUE(app_.scripts().empty());
}

}  // namespace
}  // namespace bridge::testing
