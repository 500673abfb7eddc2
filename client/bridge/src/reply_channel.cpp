/*
 * Delivers command replies to a page in one of two ways. Small replies go inline, as a script that
 * runs the callback with the data. Large replies are parked in ChannelDataStore under a random id,
 * and the script tells the page to fetch that id; ChannelCommands::handle then hands the body back
 * once. The store is guarded by a mutex and ties each entry to a document. When a document ends,
 * its entries are removed and later stores for it are refused.
 */
#include "bridge/reply_channel.h"

#include "bridge/call_gate.h"
#include "bridge/http_headers.h"
#include "common/decimal.h"
#include "http_syntax.h"
#include "platform/random_source.h"
#include "reply_text.h"

namespace bridge {

namespace {

// JSON of 8191 bytes goes inline and 8192 goes to the channel. Raw bytes go inline up to 1023, and
// 1024 goes to the channel.
constexpr std::size_t kInlineJsonLimit = 8191;  // bytes, inclusive
constexpr std::size_t kInlineRawLimit = 1024;   // bytes, exclusive

}  // namespace

std::optional<std::uint32_t> ChannelDataStore::store(const std::string& document_id,
                                                     ChannelBody&& body) {
    std::lock_guard lock(mutex_);
    // Once a document has ended, nothing more is stored for it, and the body is left with the
    // caller.
    if (ended_.contains(document_id)) return std::nullopt;
    for (;;) {
        std::uint32_t id = 0;
        // Ids are random 32-bit values. A failing random source makes the store refuse, and an id
        // already in use is drawn again.
        if (!platform::fill_random({reinterpret_cast<std::uint8_t*>(&id), sizeof id})) {
            return std::nullopt;
        }
        if (entries_.contains(id)) continue;
        entries_.emplace(id, Entry{document_id, std::move(body)});
        return id;
    }
}

std::optional<ChannelBody> ChannelDataStore::take(std::uint32_t id, std::string_view document_id) {
    std::lock_guard lock(mutex_);
    auto found = entries_.find(id);
    // An id stored for another document is reported as absent. A successful take removes the
    // entry, so each body is handed out once.
    if (found == entries_.end() || found->second.document_id != document_id) return std::nullopt;
    ChannelBody body = std::move(found->second.body);
    entries_.erase(found);
    return body;
}

void ChannelDataStore::end_document(const std::string& document_id) {
    std::lock_guard lock(mutex_);
    std::erase_if(entries_,
                  [&](const auto& entry) { return entry.second.document_id == document_id; });
    // Remembering the ended document keeps store() from parking data for it afterwards.
    ended_.insert(document_id);
}

namespace {

std::string inline_reply_script(const std::string& callback, const ChannelBody& body) {
    if (const auto* json = std::get_if<framework::reply::Json>(&body)) {
        return json_callback_script(callback, json->text);
    }
    return run_callback_script(
        callback, "new Uint8Array(" + byte_array_text(std::get<framework::reply::Raw>(body).bytes) +
                      ").buffer");
}

bool fits_inline(const ChannelBody& body) {
    if (const auto* json = std::get_if<framework::reply::Json>(&body)) {
        return json->text.size() <= kInlineJsonLimit;
    }
    return std::get<framework::reply::Raw>(body).bytes.size() < kInlineRawLimit;
}

}  // namespace

std::string send_on_reply_channel(ChannelDataStore& store, const std::string& document_id,
                                  ChannelBody body, std::uint32_t callback) {
    const std::string id = std::to_string(callback);
    if (fits_inline(body)) return inline_reply_script(id, body);
    // The store takes the body only when it stores it.
    const auto data_id = store.store(document_id, std::move(body));
    // When the store refuses, body was not moved from, so the reply falls back to inline however
    // large it is.
    if (!data_id) return inline_reply_script(id, body);
    // The page script fetches the body by id, sending the channel id header, and runs the callback
    // with the response. A rejected fetch goes to console.error.
    return "window.__MORVY_INTERNALS__.invoke('" + std::string(kChannelFetchCommand) +
           "', null, { headers: { '" + std::string(kChannelIdHeader) + "': '" +
           std::to_string(*data_id) +
           "' } }).then((response) => window.__MORVY_INTERNALS__.runCallback(" + id +
           ", response)).catch(console.error)";
}

bool ChannelCommands::handle(const framework::AppHandle&, framework::Invoke& call) {
    // Commands other than fetch are left unhandled, and the method returns false for them.
    if (call.command != "fetch") return false;
    const std::string* header = find_header(call.headers, kChannelIdHeader);
    // The header must be visible ASCII and a decimal that fits in 32 bits; otherwise the call
    // fails with the missing-id message.
    const auto id =
        header && is_visible_ascii(*header) ? common::parse_u32_decimal(*header) : std::nullopt;
    if (!id) {
        call.reply.reply(framework::reply::Failure{"missing channel id header"});
        return true;
    }
    // The calling document must be the one that stored the body.
    auto body = store_->take(*id, call.document.id);
    if (!body) {
        call.reply.reply(framework::reply::Failure{"data not found"});
        return true;
    }
    std::visit([&](auto&& stored) { call.reply.reply(std::move(stored)); }, std::move(*body));
    return true;
}

void ChannelCommands::document_ended(std::string_view, const std::string& document_id) {
    store_->end_document(document_id);
}

}  // namespace bridge
