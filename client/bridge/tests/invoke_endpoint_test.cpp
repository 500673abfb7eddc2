#include "bridge/invoke_endpoint.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "bridge/http_headers.h"
#include "gate_fixture.h"

namespace bridge::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// A call as the page's transport sends it.
platform::IpcRequest endpoint_call(std::string path = "/app_info", std::string body = "") {
    return {"POST",
            "http://ipc.localhost" + path,
            {{"Content-Type", "application/json"},
             {"Morvy-Callback", "1"},
             {"Morvy-Error", "2"},
             {"Morvy-Invoke-Key", std::string(kKey)},
             {"Origin", "https://" + std::string(context::kFrontendHost)}},
            std::move(body),
            front_end_document()};
}

void set_header(platform::IpcRequest& request, std::string_view name,
                std::optional<std::string> value) {
    std::erase_if(request.headers,
                  [&](const platform::HttpHeader& h) { return header_names_equal(h.name, name); });
    if (value) request.headers.push_back({std::string(name), std::move(*value)});
}

// "ok" followed by the body as JSON or as bytes, or the failure text.
std::string read(const platform::IpcRequest& request) {
    auto call = read_endpoint_request(request, "main");
    if (!call) return call.error().message;
    if (const auto* json = std::get_if<nlohmann::json>(&call->body)) return "json " + json->dump();
    const auto& bytes = std::get<std::vector<std::uint8_t>>(call->body);
    return "raw " + std::string(bytes.begin(), bytes.end());
}

TEST(EndpointReadTest, ReadsTheMediaTypeAndTheBody) {
    const struct {
        std::optional<std::string> content_type;
        std::string body;
        std::string read;
    } cases[] = {
        {"application/json", "", "json {}"},
        {"application/json", " [1, \"a\"] \n", R"(json [1,"a"])"},
        {"Application/JSON", "7", "json 7"},
        {" application/json ", "null", "json null"},
        {std::nullopt, "{x", "raw {x"},
        {"application/json\x7f", "{x", "raw {x"},
        {"application/j\xc3\xa9son", "{x", "raw {x"},
        {"application/octet-stream", std::string("\0\xff", 2), std::string("raw \0\xff", 6)},
        {"APPLICATION/Octet-Stream", "b", "raw b"},
        {"json", "{}", "unknown content type"},
        {"application/", "{}", "unknown content type"},
        {"/json", "{}", "unknown content type"},
        {"appli cation/json", "{}", "unknown content type"},
        {"application/ json", "{}", "unknown content type"},
        {"application /json", "{}", "unknown content type"},
        {"application/json \t", "{}", "json {}"},
        {"application/json", std::string("{}\0junk", 7), "invalid JSON: NUL byte at offset 2"},
        {"application/json", "\xEF\xBB\xBF{}", "invalid JSON: byte-order mark before the value"},
        {"application/json", std::string(3000, '[') + std::string(3000, ']'),
         "invalid JSON: nested deeper than 256 levels"},
        {"text/plain", "x", "content type text/plain is not implemented"},
        {"application/json; charset=utf-8", "{}",
         "content type application/json; charset=utf-8 is not implemented"},
        {"application/octet-stream;x=\"y\"", "{}",
         "content type application/octet-stream;x=\"y\" is not implemented"},
        // Parameters without a valid name or value are skipped, wherever they stand.
        {"application/json;", "{}", "json {}"},
        {"application/json; x;y=;=z; a b=1", "{}", "json {}"},
        {"application/json; a b=1; x=1", "{}",
         "content type application/json; a b=1; x=1 is not implemented"},
        {"application/json;x=\"\"", "{}",
         "content type application/json;x=\"\" is not implemented"},
        {"application/json;x=\"a;b", "{}",
         "content type application/json;x=\"a;b is not implemented"},
    };
    for (const auto& c : cases) {
        auto request = endpoint_call("/app_info", c.body);
        set_header(request, "Content-Type", c.content_type);
        EXPECT_EQ(read(request), c.read) << c.content_type.value_or("(absent)");
    }
    auto broken = endpoint_call("/app_info", "{\"a\":");
    EXPECT_THAT(read(broken), StartsWith("[json.exception.parse_error"));
    auto two_values = endpoint_call("/app_info", "1 2");
    EXPECT_THAT(read(two_values), StartsWith("[json.exception.parse_error"));
}

TEST(EndpointReadTest, ReportsOnlyTheFirstBadHeaderInReadingOrder) {
    using Headers = std::vector<std::pair<std::string, std::optional<std::string>>>;
    const struct {
        Headers changes;
        std::string failure;
    } cases[] = {
        {{{"Morvy-Invoke-Key", std::nullopt}, {"Origin", std::nullopt}},
         "missing Morvy-Invoke-Key header"},
        {{{"Content-Type", "json"}, {"Morvy-Invoke-Key", std::nullopt}}, "unknown content type"},
        {{{"Morvy-Invoke-Key", "k\xc3\xa9y"}}, "Morvy invoke key header value must be a string"},
        {{{"Origin", std::nullopt}, {"Morvy-Callback", std::nullopt}}, "missing Origin header"},
        {{{"Origin", "https://h\x01"}}, "Origin header value must be a string"},
        {{{"Origin", "null"}}, "Origin header is not a valid URL"},
        {{{"Origin", "/relative"}}, "Origin header is not a valid URL"},
        {{{"Morvy-Callback", std::nullopt}, {"Morvy-Error", std::nullopt}},
         "missing Morvy-Callback header"},
        {{{"Morvy-Callback", "7\x80"}}, "Morvy callback header value must be a string"},
        {{{"Morvy-Error", std::nullopt}}, "missing Morvy-Error header"},
        {{{"Morvy-Error", "\xff"}}, "Morvy error header value must be a string"},
        {{{"Morvy-Error", "-1"}}, "Morvy error header value must be a numeric string"},
        {{{"Content-Type", "text/plain"}, {"Morvy-Error", std::nullopt}},
         "missing Morvy-Error header"},
    };
    for (const auto& c : cases) {
        auto request = endpoint_call();
        for (const auto& [name, value] : c.changes) set_header(request, name, value);
        EXPECT_EQ(read(request), c.failure) << c.failure;
    }
}

TEST(EndpointReadTest, CallbackIdsAreStrictUnsignedDecimals) {
    for (const auto& [text, id] : std::vector<std::pair<std::string, std::optional<std::uint32_t>>>{
             {"7", 7},
             {"+7", 7},
             {"007", 7},
             {"4294967295", 4294967295u},
             {"-7", std::nullopt},
             {"7.0", std::nullopt},
             {"4294967296", std::nullopt},
             {" 7", std::nullopt},
             {"7 ", std::nullopt},
             {"", std::nullopt},
             {"+", std::nullopt},
             {"0x7", std::nullopt}}) {
        auto request = endpoint_call();
        set_header(request, "morvy-callback", text);  // names match in any case
        auto call = read_endpoint_request(request, "main");
        if (id) {
            ASSERT_TRUE(call) << text << ": " << call.error().message;
            EXPECT_EQ(call->callback, *id);
            EXPECT_EQ(call->error, 2u);
        } else {
            ASSERT_FALSE(call) << text;
            EXPECT_EQ(call.error().message, "Morvy callback header value must be a numeric string");
        }
    }
}

TEST(EndpointReadTest, TheCommandIsThePercentDecodedPathAsUtf8) {
    for (const auto& [path, command] : std::vector<std::pair<std::string, std::string>>{
             {"/plugin%3Aevent%7Clisten", "plugin:event|listen"},
             {"/app_info?x=1#y", "app_info"},
             {"/", ""},
             {"", ""},
             {"/%E2%82%AC", "\xE2\x82\xAC"},
             {"/a%FFb",
              "a\xEF\xBF\xBD"
              "b"},
             {"/%E2%82", "\xEF\xBF\xBD"},
             {"/%4", "%4"},
             {"/%zz%", "%zz%"},
             {"/a/b", "a/b"}}) {
        auto call = read_endpoint_request(endpoint_call(path), "main");
        ASSERT_TRUE(call) << path;
        EXPECT_EQ(call->command, command) << path;
    }
}

TEST(EndpointReadTest, FillsTheRequestFromTheHeaders) {
    auto request = endpoint_call("/app_info", "{\"a\":1}");
    request.headers.push_back({"X-Extra", "v"});
    auto call = read_endpoint_request(request, "main");
    ASSERT_TRUE(call);
    EXPECT_EQ(call->invoke_key, kKey);
    EXPECT_EQ(call->caller_url.origin(), "https://" + std::string(context::kFrontendHost));
    EXPECT_EQ(call->webview_label, "main");
    EXPECT_EQ(call->window_label, "main");
    ASSERT_NE(find_header(call->headers, "x-extra"), nullptr);
    EXPECT_EQ(*find_header(call->headers, "x-extra"), "v");
}

class EndpointTest : public GateTest {
  protected:
    // The response the endpoint gave before returning; nothing when it gave none.
    std::optional<platform::IpcResponse> handle(platform::IpcRequest request) {
        std::optional<platform::IpcResponse> response;
        auto respond = [&] {
            handle_invoke_request(
                app_.handle(), gate_, "main", std::move(request),
                platform::IpcResponder([&](platform::IpcResponse r) { response = std::move(r); }));
        };
        if (app_.handle().webview_labels().empty()) {
            respond();
        } else {
            app_.on_loop(respond);
        }
        return response;
    }
};

std::optional<std::string> header(const platform::IpcResponse& response, std::string_view name) {
    const std::string* value = find_header(response.headers, name);
    return value ? std::optional<std::string>(*value) : std::nullopt;
}

void expect_cors(const platform::IpcResponse& response) {
    EXPECT_EQ(header(response, "access-control-allow-origin"), "*");
    EXPECT_EQ(header(response, "access-control-expose-headers"), "Morvy-Response");
}

TEST_F(EndpointTest, AnswersThePreflightAndRefusesOtherMethods) {
    auto preflight = endpoint_call();
    preflight.method = "OPTIONS";
    auto answered = handle(preflight);
    ASSERT_TRUE(answered);
    EXPECT_EQ(answered->status, 200);
    EXPECT_EQ(answered->body, "");
    EXPECT_EQ(header(*answered, "access-control-allow-headers"), "*");
    expect_cors(*answered);

    for (const char* method : {"GET", "PUT", "post"}) {
        auto request = endpoint_call();
        request.method = method;
        auto refused = handle(request);
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->status, 405);
        EXPECT_EQ(header(*refused, "content-type"), "text/plain");
        EXPECT_EQ(refused->body, "only POST and OPTIONS are allowed");
        expect_cors(*refused);
    }
}

TEST_F(EndpointTest, RepliesWithStatus200AndTheReplyKind) {
    auto ok = handle(endpoint_call());
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->status, 200);
    EXPECT_EQ(header(*ok, "morvy-response"), "ok");
    EXPECT_EQ(header(*ok, "content-type"), "application/json");
    EXPECT_EQ(ok->body, R"({"name":"Tessovi's Hub","platform":"windows"})");
    expect_cors(*ok);

    auto raw_call = endpoint_call("/echo_body", std::string("\x00\x01\xff", 3));
    set_header(raw_call, "Content-Type", "application/octet-stream");
    auto raw = handle(raw_call);
    ASSERT_TRUE(raw);
    EXPECT_EQ(header(*raw, "morvy-response"), "ok");
    EXPECT_EQ(header(*raw, "content-type"), "application/octet-stream");
    EXPECT_EQ(raw->body, std::string("\x00\x01\xff", 3));

    auto refused = handle(endpoint_call("/plugin%3Awindow%7Cstart_dragging"));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 200);
    EXPECT_EQ(header(*refused, "morvy-response"), "error");
    EXPECT_EQ(header(*refused, "content-type"), "application/json");
    EXPECT_EQ(refused->body, R"("Command plugin:window|start_dragging not allowed by ACL")");

    // An invalid UTF-8 escape becomes U+FFFD, which no command is named.
    auto replaced = handle(endpoint_call("/app_info%FF"));
    ASSERT_TRUE(replaced);
    EXPECT_EQ(replaced->body, "\"Command app_info\xEF\xBF\xBD not found\"");
}

TEST_F(EndpointTest, AFailureTextIsAJsonString) {
    std::optional<platform::IpcResponse> response;
    platform::IpcResponder responder([&](platform::IpcResponse r) { response = std::move(r); });
    send_endpoint_reply(responder, framework::reply::Failure{"x"});
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(header(*response, "morvy-response"), "error");
    EXPECT_EQ(header(*response, "content-type"), "application/json");
    EXPECT_EQ(response->body, "\"x\"");
    expect_cors(*response);
}

TEST_F(EndpointTest, AnUnreadableRequestIsAnswered500WithItsText) {
    auto request = endpoint_call();
    set_header(request, "Morvy-Callback", "-7");
    auto response = handle(request);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 500);
    EXPECT_EQ(header(*response, "content-type"), "text/plain");
    EXPECT_EQ(response->body, "Morvy callback header value must be a numeric string");
    expect_cors(*response);
}

TEST_F(EndpointTest, AWrongKeyLeavesTheRequestOpen) {
    auto request = endpoint_call();
    set_header(request, "Morvy-Invoke-Key", "not the key");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(handle(request), std::nullopt);
    EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr("__MORVY_INVOKE_KEY__"));
}

TEST_F(EndpointTest, AGoneWebViewIsAnswered500) {
    app_.destroy_window();
    auto response = handle(endpoint_call());
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 500);
    EXPECT_EQ(response->body, "failed to acquire webview reference");
    expect_cors(*response);
}

// A request whose body the host hands over later, through `read_body`.
struct DeferredBody {
    std::optional<std::size_t> limit;
    std::function<void(common::Result<platform::IpcBody>)> done;

    platform::IpcRequest request(std::string path) {
        auto request = endpoint_call(std::move(path));
        request.read_body = [this](std::size_t asked, auto answer) {
            limit = asked;
            done = std::move(answer);
        };
        return request;
    }
};

class DeferredBodyTest : public EndpointTest {
  protected:
    // Hands `request` to the endpoint on the loop; the response lands in `response_`.
    void start(platform::IpcRequest request) {
        app_.on_loop([&] {
            handle_invoke_request(app_.handle(), gate_, "main", std::move(request),
                                  platform::IpcResponder([this](platform::IpcResponse r) {
                                      response_ = std::move(r);
                                  }));
        });
    }
    // The host's reader answers (from the test's thread, as from the host's); the endpoint
    // carries on on the loop.
    void answer(DeferredBody& body, common::Result<platform::IpcBody> read) {
        ASSERT_TRUE(body.done);
        body.done(std::move(read));
        app_.on_loop([] {});
    }

    std::optional<platform::IpcResponse> response_;
};

TEST_F(DeferredBodyTest, ACallTheGateRefusesIsRefusedBeforeItsBodyIsRead) {
    DeferredBody other_origin;
    auto request = other_origin.request("/app_info");
    set_header(request, "Origin", "https://elsewhere.example");
    start(std::move(request));
    EXPECT_FALSE(other_origin.limit);
    ASSERT_TRUE(response_);
    EXPECT_EQ(response_->body, R"("Command app_info not allowed by ACL")");

    response_.reset();
    DeferredBody wrong_key;
    request = wrong_key.request("/app_info");
    set_header(request, "Morvy-Invoke-Key", "not the key");
    ::testing::internal::CaptureStderr();
    start(std::move(request));
    EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr("__MORVY_INVOKE_KEY__"));
    EXPECT_FALSE(wrong_key.limit);
    EXPECT_FALSE(response_);
}

TEST_F(DeferredBodyTest, OtherCallsAreAnsweredWhileABodyIsRead) {
    DeferredBody body;
    start(body.request("/echo_body"));
    ASSERT_EQ(body.limit, kMaxEndpointBody);
    EXPECT_FALSE(response_);

    auto other = handle(endpoint_call());
    ASSERT_TRUE(other);
    EXPECT_EQ(other->body, R"({"name":"Tessovi's Hub","platform":"windows"})");

    answer(body, platform::IpcBody{R"([1, "a"])", false});
    ASSERT_TRUE(response_);
    EXPECT_EQ(header(*response_, "morvy-response"), "ok");
    EXPECT_EQ(response_->body, R"([1,"a"])");
    expect_cors(*response_);
}

TEST_F(DeferredBodyTest, ABodyOverTheLimitOrUnreadableIsAnswered500WithItsText) {
    const struct {
        common::Result<platform::IpcBody> read;
        std::string text;
    } cases[] = {
        {platform::IpcBody{"", true}, "request body is larger than 16777216 bytes"},
        {common::fail("the stream broke"), "the stream broke"},
    };
    for (const auto& c : cases) {
        response_.reset();
        DeferredBody body;
        start(body.request("/echo_body"));
        answer(body, c.read);
        ASSERT_TRUE(response_) << c.text;
        EXPECT_EQ(response_->status, 500);
        EXPECT_EQ(header(*response_, "content-type"), "text/plain");
        EXPECT_EQ(response_->body, c.text);
        expect_cors(*response_);
    }
}

TEST_F(EndpointTest, ABodyHandedOverWholeHasTheSameLimit) {
    for (const std::size_t size : {kMaxEndpointBody, kMaxEndpointBody + 1}) {
        auto request = endpoint_call("/echo_body", std::string(size, 'a'));
        set_header(request, "Content-Type", "application/octet-stream");
        auto response = handle(std::move(request));
        ASSERT_TRUE(response);
        if (size > kMaxEndpointBody) {
            EXPECT_EQ(response->status, 500);
            EXPECT_EQ(response->body, "request body is larger than 16777216 bytes");
        } else {
            EXPECT_EQ(response->status, 200);
            EXPECT_EQ(response->body.size(), size);
        }
    }
}

TEST(CorsHeadersTest, ReplaceSameNamedHeaders) {
    std::optional<platform::IpcResponse> response;
    platform::IpcResponder responder([&](platform::IpcResponse r) { response = std::move(r); });
    add_bridge_cors_headers(responder, {200,
                                        {{"Access-Control-Allow-Origin", "https://x"},
                                         {"content-type", "text/plain"},
                                         {"ACCESS-CONTROL-EXPOSE-HEADERS", "X"}},
                                        "b"});
    ASSERT_TRUE(response);
    EXPECT_EQ(response->headers, (std::vector<platform::HttpHeader>{
                                     {"content-type", "text/plain"},
                                     {"access-control-allow-origin", "*"},
                                     {"access-control-expose-headers", "Morvy-Response"}}));
}

}  // namespace
}  // namespace bridge::testing
