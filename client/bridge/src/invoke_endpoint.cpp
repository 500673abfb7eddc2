#include "bridge/invoke_endpoint.h"

#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>
#include <type_traits>

#include "bridge/http_headers.h"
#include "common/decimal.h"
#include "common/percent_decoding.h"
#include "common/utf.h"
#include "http_syntax.h"
#include "json_reader.h"
#include "media_type.h"
#include "web_view_presence.h"

namespace bridge {

namespace {

constexpr std::string_view kTextPlain = "text/plain";
constexpr std::string_view kJson = "application/json";
constexpr std::string_view kOctetStream = "application/octet-stream";

// The path of an absolute URL, without query or fragment; "/" when it has none.
std::string_view url_path(std::string_view url) {
    const auto scheme_end = url.find("://");
    if (scheme_end != std::string_view::npos) url.remove_prefix(scheme_end + 3);
    const auto path_start = url.find_first_of("/?#");
    if (path_start == std::string_view::npos || url[path_start] != '/') return "/";
    url.remove_prefix(path_start);
    return url.substr(0, url.find_first_of("?#"));
}

enum class BodyKind { Raw, Json, Other };

// A header that must be there and be visible ASCII.
common::Result<std::string_view> visible_header(const platform::IpcRequest& request,
                                                std::string_view name, std::string_view missing,
                                                std::string_view not_text) {
    const std::string* value = find_header(request.headers, name);
    if (!value) return common::fail(std::string(missing));
    if (!is_visible_ascii(*value)) return common::fail(std::string(not_text));
    return std::string_view(*value);
}

common::Result<std::uint32_t> callback_id_header(const platform::IpcRequest& request,
                                                 std::string_view name, std::string_view which) {
    const std::string prefix = "Morvy " + std::string(which) + " header value must be a ";
    auto text = visible_header(request, name, "missing " + std::string(name) + " header",
                               prefix + "string");
    if (!text) return common::Failure{text.error()};
    const auto id = common::parse_u32_decimal(*text);
    if (!id) return common::fail(prefix + "numeric string");
    return *id;
}

common::Result<framework::InvokeBody> json_body(std::string_view body) {
    if (body.empty()) return framework::InvokeBody(nlohmann::json::object());
    auto value = read_json(body);
    if (!value) return common::Failure{value.error()};
    return framework::InvokeBody(std::move(*value));
}

platform::IpcResponse text_response(int status, std::string body) {
    return {status, {{"content-type", std::string(kTextPlain)}}, std::move(body)};
}

}  // namespace

namespace {

// A POST read from everything but its body, and how its body is to be read.
struct EndpointHead {
    CommandRequest call;
    BodyKind body_kind = BodyKind::Raw;
};

common::Result<EndpointHead> read_endpoint_head(const platform::IpcRequest& request,
                                                std::string_view webview_label) {
    EndpointHead head;
    CommandRequest& call = head.call;
    call.command = common::utf8_sanitize(common::percent_decode(url_path(request.url).substr(1)));

    std::string_view media_text = kOctetStream;
    if (const std::string* content_type = find_header(request.headers, "Content-Type");
        content_type && is_visible_ascii(*content_type)) {
        const auto media = parse_media_type(*content_type);
        if (!media) return common::fail("unknown content type");
        media_text = *content_type;
        if (!media->has_parameters && media->is("application", "json")) {
            head.body_kind = BodyKind::Json;
        } else if (!media->has_parameters && media->is("application", "octet-stream")) {
            head.body_kind = BodyKind::Raw;
        } else {
            head.body_kind = BodyKind::Other;
        }
    }

    auto key = visible_header(request, "Morvy-Invoke-Key", "missing Morvy-Invoke-Key header",
                              "Morvy invoke key header value must be a string");
    if (!key) return common::Failure{key.error()};
    call.invoke_key = *key;

    auto origin = visible_header(request, "Origin", "missing Origin header",
                                 "Origin header value must be a string");
    if (!origin) return common::Failure{origin.error()};
    auto caller = common::Url::parse(*origin);
    if (!caller) return common::fail("Origin header is not a valid URL");
    call.caller_url = std::move(*caller);

    auto callback = callback_id_header(request, "Morvy-Callback", "callback");
    if (!callback) return common::Failure{callback.error()};
    call.callback = *callback;
    auto error = callback_id_header(request, "Morvy-Error", "error");
    if (!error) return common::Failure{error.error()};
    call.error = *error;

    if (head.body_kind == BodyKind::Other)
        return common::fail("content type " + std::string(media_text) + " is not implemented");

    call.headers = request.headers;
    call.webview_label = webview_label;
    call.window_label = webview_label;
    call.document = request.document;
    return head;
}

common::Result<framework::InvokeBody> read_endpoint_body(BodyKind kind, std::string_view body) {
    if (kind == BodyKind::Json) return json_body(body);
    return framework::InvokeBody(std::vector<std::uint8_t>(body.begin(), body.end()));
}

using SharedResponder = std::shared_ptr<platform::IpcResponder>;

framework::ReplySink reply_sink(const SharedResponder& responder) {
    // ReplySink wants a copyable function; the responder itself answers once.
    return framework::ReplySink([responder](framework::InvokeReply reply) {
        send_endpoint_reply(*responder, std::move(reply));
    });
}

// On the event loop: an admitted call once its body is read.
void run_with_body(const framework::AppHandle& app, const CallGate& gate, EndpointHead head,
                   const common::Result<platform::IpcBody>& read,
                   const SharedResponder& responder) {
    if (!read) {
        add_bridge_cors_headers(*responder, text_response(500, read.error().message));
        return;
    }
    if (read->too_large) {
        add_bridge_cors_headers(
            *responder, text_response(500, "request body is larger than " +
                                               std::to_string(kMaxEndpointBody) + " bytes"));
        return;
    }
    auto body = read_endpoint_body(head.body_kind, read->bytes);
    if (!body) {
        add_bridge_cors_headers(*responder, text_response(500, body.error().message));
        return;
    }
    head.call.body = std::move(*body);
    gate.route_admitted_call(app, std::move(head.call), reply_sink(responder));
}

}  // namespace

common::Result<CommandRequest> read_endpoint_request(const platform::IpcRequest& request,
                                                     std::string_view webview_label) {
    auto head = read_endpoint_head(request, webview_label);
    if (!head) return common::Failure{head.error()};
    auto body = read_endpoint_body(head->body_kind, request.body);
    if (!body) return common::Failure{body.error()};
    head->call.body = std::move(*body);
    return std::move(head->call);
}

void handle_invoke_request(const framework::AppHandle& app, const CallGate& gate,
                           std::string_view webview_label, platform::IpcRequest request,
                           platform::IpcResponder responder) {
    if (request.method == "OPTIONS") {
        add_bridge_cors_headers(responder, {200, {{"access-control-allow-headers", "*"}}, {}});
        return;
    }
    if (request.method != "POST") {
        add_bridge_cors_headers(responder, text_response(405, "only POST and OPTIONS are allowed"));
        return;
    }
    if (!has_webview(app, webview_label)) {
        add_bridge_cors_headers(responder,
                                text_response(500, "failed to acquire webview reference"));
        return;
    }
    auto head = read_endpoint_head(request, webview_label);
    if (!head) {
        add_bridge_cors_headers(responder, text_response(500, head.error().message));
        return;
    }
    auto shared = std::make_shared<platform::IpcResponder>(std::move(responder));
    // A call the gate refuses is refused before its body is read, whatever its size.
    if (auto refusal = reply_sink(shared); !gate.admit_page_call(app, head->call, refusal)) return;

    if (!request.read_body) {
        const bool too_large = request.body.size() > kMaxEndpointBody;
        run_with_body(
            app, gate, std::move(*head),
            platform::IpcBody{too_large ? std::string() : std::move(request.body), too_large},
            shared);
        return;
    }
    request.read_body(kMaxEndpointBody, [app, &gate, head = std::move(*head),
                                         shared](common::Result<platform::IpcBody> read) {
        (void)app.post([app, &gate, head, shared, read = std::move(read)] {
            run_with_body(app, gate, head, read, shared);
        });
    });
}

platform::IpcResponse endpoint_reply_response(framework::InvokeReply reply) {
    return std::visit(
        [](auto&& r) -> platform::IpcResponse {
            using R = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<R, framework::reply::Json>) {
                return {200,
                        {{"morvy-response", "ok"}, {"content-type", std::string(kJson)}},
                        std::move(r.text)};
            } else if constexpr (std::is_same_v<R, framework::reply::Raw>) {
                return {200,
                        {{"morvy-response", "ok"}, {"content-type", std::string(kOctetStream)}},
                        std::string(r.bytes.begin(), r.bytes.end())};
            } else {
                return {200,
                        {{"morvy-response", "error"}, {"content-type", std::string(kJson)}},
                        r.value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)};
            }
        },
        std::move(reply));
}

void send_endpoint_reply(platform::IpcResponder& responder, framework::InvokeReply reply) {
    add_bridge_cors_headers(responder, endpoint_reply_response(std::move(reply)));
}

void add_bridge_cors_headers(platform::IpcResponder& responder, platform::IpcResponse response) {
    auto& headers = response.headers;
    std::erase_if(headers, [](const platform::HttpHeader& header) {
        return header_names_equal(header.name, "access-control-allow-origin") ||
               header_names_equal(header.name, "access-control-expose-headers");
    });
    headers.push_back({"access-control-allow-origin", "*"});
    headers.push_back({"access-control-expose-headers", "Morvy-Response"});
    responder.respond(std::move(response));
}

}  // namespace bridge
