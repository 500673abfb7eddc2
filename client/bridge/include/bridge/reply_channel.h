#pragma once
// The reply channel of the message fallback: small replies run inline in a script, larger ones
// wait in the channel data store until the page fetches them with
// "plugin:__MORVY_CHANNEL__|fetch".

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>

#include "framework/command_group.h"
#include "framework/invoke.h"

namespace bridge {

inline constexpr std::string_view kChannelGroup = "__MORVY_CHANNEL__";
inline constexpr std::string_view kChannelIdHeader = "Morvy-Channel-Id";

using ChannelBody = std::variant<framework::reply::Json, framework::reply::Raw>;

// Application-wide; safe from any thread. Entries live until they are taken or their document
// ends. Each belongs to the document it was stored for, under an id drawn from the system's
// random source, so that no other document can take it.
class ChannelDataStore {
  public:
    // Stores `body` for document `document_id` and returns its data id; none, with `body` left
    // as it was, when the system's random source refuses or the document has ended.
    std::optional<std::uint32_t> store(const std::string& document_id, ChannelBody&& body);
    // Takes the entry out when it is `document_id`'s; nothing otherwise.
    std::optional<ChannelBody> take(std::uint32_t id, std::string_view document_id);
    // Drops the document's entries; nothing is stored for it from now on.
    void end_document(const std::string& document_id);

  private:
    struct Entry {
        std::string document_id;
        ChannelBody body;
    };
    std::mutex mutex_;  // guards entries_ and ended_; a leaf lock, never held while calling out
    std::map<std::uint32_t, Entry> entries_;
    // A reply may arrive after its document's end; it is then not kept.
    std::set<std::string, std::less<>> ended_;
};

// The script that hands a success reply to the page's callback `callback` over the channel:
// inline for JSON of at most 8191 bytes and raw bytes fewer than 1024, otherwise through an
// entry stored for `document_id` that the page fetches (inline too when no id can be drawn).
std::string send_on_reply_channel(ChannelDataStore& store, const std::string& document_id,
                                  ChannelBody body, std::uint32_t callback);

// The group "__MORVY_CHANNEL__" with its one command "fetch": the stored body under the data id
// of the "Morvy-Channel-Id" header, once.
class ChannelCommands final : public framework::CommandGroup {
  public:
    explicit ChannelCommands(std::shared_ptr<ChannelDataStore> store) : store_(std::move(store)) {}
    bool handle(const framework::AppHandle& app, framework::Invoke& call) override;
    void document_ended(std::string_view webview_label, const std::string& document_id) override;

  private:
    std::shared_ptr<ChannelDataStore> store_;
};

}  // namespace bridge
