#include "bridge/call_gate.h"

#include <cstdio>
#include <optional>

#include "bridge/invoke_key.h"

namespace bridge {

namespace {

constexpr std::string_view kPluginPrefix = "plugin:";

// "plugin:<group>|<command>[|…]"; anything after a second "|" takes no part in the routing.
struct FrameworkCommand {
    std::string_view group;
    std::string_view command;
};

std::optional<FrameworkCommand> framework_command(std::string_view name) {
    if (!name.starts_with(kPluginPrefix)) return std::nullopt;
    name.remove_prefix(kPluginPrefix.size());
    const auto bar = name.find('|');
    if (bar == std::string_view::npos) return FrameworkCommand{name, {}};
    std::string_view command = name.substr(bar + 1);
    return FrameworkCommand{name.substr(0, bar), command.substr(0, command.find('|'))};
}

// The received text, safe on one terminal line: printable ASCII as it is, everything else
// (controls, every byte above 0x7E, quote and backslash) escaped.
std::string escaped_for_log(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte >= 0x20 && byte <= 0x7E) {
            out += c;
        } else {
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        }
    }
    return out;
}

// The received value with every copy of the run's key in it masked: the key is never written.
std::string masked_key(std::string_view received, std::string_view key) {
    std::string out;
    for (auto at = received.find(key); !key.empty() && at != std::string_view::npos;
         at = received.find(key)) {
        out += escaped_for_log(received.substr(0, at));
        out += "<this run's key>";
        received.remove_prefix(at + key.size());
    }
    return out + escaped_for_log(received);
}

void report_wrong_key(std::string_view command, std::string_view received, std::string_view key) {
    const std::string line =
        "page call dropped: its __MORVY_INVOKE_KEY__ is not this run's key "
        "(command \"" +
        escaped_for_log(command) + "\", received \"" + masked_key(received, key) + "\")\n";
    std::fputs(line.c_str(), stderr);
}

framework::Invoke to_invoke(CommandRequest request, framework::ReplySink reply) {
    return {std::move(request.command),       std::move(request.body),
            std::move(request.headers),       std::move(request.window_label),
            std::move(request.webview_label), std::move(reply),
            std::move(request.document)};
}

void refuse(framework::ReplySink& reply, std::string text) {
    reply.reply(framework::reply::Failure{std::move(text)});
}

// Whatever a host or browser writes for an opaque or unknown origin ("null", "://", nothing),
// only a serialised tuple origin (scheme, host, port) is one.
bool is_tuple_origin(std::string_view origin) {
    const auto url = common::Url::parse(origin);
    return url && url->origin() == origin && origin != platform::kOpaqueOrigin;
}

}  // namespace

bool is_local_page(const common::Url& caller, const common::Url& frontend_url) {
    const std::string_view asset_scheme = caller.scheme() == "https" ? "https" : "http";
    const auto& host = caller.host();
    // The asset origin has no port: any program may serve http at <name>.localhost:<port>.
    if (caller.scheme() == asset_scheme && host && host->kind == common::HostKind::Domain &&
        host->text == framework::kAssetOriginHost && !caller.port()) {
        return true;
    }
    // The parser already drops a port that is the scheme's default.
    return caller.scheme() == frontend_url.scheme() && host == frontend_url.host() &&
           caller.port() == frontend_url.port();
}

CallGate::CallGate(std::string invoke_key, framework::CommandGroupTable groups)
    : invoke_key_(std::move(invoke_key)), groups_(std::move(groups)) {}

bool CallGate::admit_page_call(const framework::AppHandle& app, const CommandRequest& request,
                               framework::ReplySink& reply) const {
    // A sandboxed frame or a data: document may sit at the front end's address; its origin is
    // opaque, and such a document is never the front end, nor one whose origin is not known.
    const bool opaque = !is_tuple_origin(request.document.origin);
    const bool local =
        !opaque && is_local_page(request.caller_url, app.configuration().frontendUrl);
    if (!invoke_keys_equal(invoke_key_, request.invoke_key)) {
        report_wrong_key(request.command, request.invoke_key, invoke_key_);
        return false;
    }

    const auto& authority = app.context().authority;
    context::CallOrigin origin = context::Local{};
    if (!local) {
        origin =
            context::Remote{opaque ? std::nullopt : std::optional<common::Url>(request.caller_url)};
    }
    // Looked up for every call, even where the answer is not needed.
    const bool granted =
        authority.match_grants(request.command, request.window_label, request.webview_label, origin)
            .has_value();

    const bool grant_required =
        framework_command(request.command) || !local || authority.appCommandsChecked;
    if (grant_required && !granted && request.command != kChannelFetchCommand) {
        refuse(reply, "Command " + request.command + " not allowed by ACL");
        return false;
    }
    return true;
}

void CallGate::dispatch_page_call(const framework::AppHandle& app, CommandRequest request,
                                  framework::ReplySink reply) const {
    if (admit_page_call(app, request, reply))
        route_admitted_call(app, std::move(request), std::move(reply));
}

void CallGate::route_admitted_call(const framework::AppHandle& app, CommandRequest request,
                                   framework::ReplySink reply) const {
    const auto plugin = framework_command(request.command);
    if (!plugin) {
        framework::Invoke call = to_invoke(std::move(request), std::move(reply));
        if (!app.handle_command(call)) refuse(call.reply, "Command " + call.command + " not found");
        return;
    }
    const auto group = groups_.find(plugin->group);
    if (group == groups_.end()) {
        refuse(reply, "plugin " + std::string(plugin->group) + " not found");
        return;
    }
    std::string command_part(plugin->command);
    framework::Invoke call = to_invoke(std::move(request), std::move(reply));
    call.command = command_part;
    if (!group->second->handle(app, call)) {
        refuse(call.reply, "Command " + command_part + " not found");
    }
}

void CallGate::document_ended(std::string_view webview_label,
                              const std::string& document_id) const {
    for (const auto& [name, group] : groups_) group->document_ended(webview_label, document_id);
}

}  // namespace bridge
