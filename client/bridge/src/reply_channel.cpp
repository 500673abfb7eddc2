#include "bridge/reply_channel.h"

#include "bridge/call_gate.h"
#include "bridge/http_headers.h"
#include "common/decimal.h"
#include "http_syntax.h"
#include "reply_text.h"

namespace bridge {

namespace {

constexpr std::size_t kInlineJsonLimit = 8191;  // bytes, inclusive
constexpr std::size_t kInlineRawLimit = 1024;   // bytes, exclusive

}  // namespace

std::uint32_t ChannelDataStore::store(ChannelBody body) {
    const std::uint32_t id = next_id_.fetch_add(1);
    std::lock_guard lock(mutex_);
    entries_.insert_or_assign(id, std::move(body));
    return id;
}

std::optional<ChannelBody> ChannelDataStore::take(std::uint32_t id) {
    std::lock_guard lock(mutex_);
    auto found = entries_.find(id);
    if (found == entries_.end()) return std::nullopt;
    ChannelBody body = std::move(found->second);
    entries_.erase(found);
    return body;
}

std::string send_on_reply_channel(ChannelDataStore& store, ChannelBody body,
                                  std::uint32_t callback) {
    const std::string id = std::to_string(callback);
    if (const auto* json = std::get_if<framework::reply::Json>(&body);
        json && json->text.size() <= kInlineJsonLimit) {
        return run_callback_script(id, json->text);
    }
    if (const auto* raw = std::get_if<framework::reply::Raw>(&body);
        raw && raw->bytes.size() < kInlineRawLimit) {
        return run_callback_script(id,
                                   "new Uint8Array(" + byte_array_text(raw->bytes) + ").buffer");
    }
    const std::uint32_t data_id = store.store(std::move(body));
    return "window.__MORVY_INTERNALS__.invoke('" + std::string(kChannelFetchCommand) +
           "', null, { headers: { '" + std::string(kChannelIdHeader) + "': '" +
           std::to_string(data_id) +
           "' } }).then((response) => window.__MORVY_INTERNALS__.runCallback(" + id +
           ", response)).catch(console.error)";
}

bool ChannelCommands::handle(const framework::AppHandle&, framework::Invoke& call) {
    if (call.command != "fetch") return false;
    const std::string* header = find_header(call.headers, kChannelIdHeader);
    const auto id =
        header && is_visible_ascii(*header) ? common::parse_u32_decimal(*header) : std::nullopt;
    if (!id) {
        call.reply.reply(framework::reply::Failure{"missing channel id header"});
        return true;
    }
    auto body = store_->take(*id);
    if (!body) {
        call.reply.reply(framework::reply::Failure{"data not found"});
        return true;
    }
    std::visit([&](auto&& stored) { call.reply.reply(std::move(stored)); }, std::move(*body));
    return true;
}

}  // namespace bridge
