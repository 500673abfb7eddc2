#pragma once
// The reply channel of the message fallback: small replies run inline in a script, larger ones
// wait in the channel data store until the page fetches them with
// "plugin:__MORVY_CHANNEL__|fetch".

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "framework/command_group.h"
#include "framework/invoke.h"

namespace bridge {

inline constexpr std::string_view kChannelGroup = "__MORVY_CHANNEL__";
inline constexpr std::string_view kChannelIdHeader = "Morvy-Channel-Id";

using ChannelBody = std::variant<framework::reply::Json, framework::reply::Raw>;

// Application-wide; safe from any thread. Entries live until they are taken.
class ChannelDataStore {
  public:
    // Stores `body` under the next data id and returns the id.
    std::uint32_t store(ChannelBody body);
    // Takes the entry out; nothing when there is none.
    std::optional<ChannelBody> take(std::uint32_t id);

  private:
    std::atomic<std::uint32_t> next_id_{0};
    std::mutex mutex_;  // guards entries_; a leaf lock, never held while calling out
    std::map<std::uint32_t, ChannelBody> entries_;
};

// The script that hands a success reply to the page's callback `callback` over the channel:
// inline for JSON of at most 8191 bytes and raw bytes fewer than 1024, otherwise through a
// stored entry that the page fetches.
std::string send_on_reply_channel(ChannelDataStore& store, ChannelBody body,
                                  std::uint32_t callback);

// The group "__MORVY_CHANNEL__" with its one command "fetch": the stored body under the data id
// of the "Morvy-Channel-Id" header, once.
class ChannelCommands final : public framework::CommandGroup {
  public:
    explicit ChannelCommands(std::shared_ptr<ChannelDataStore> store) : store_(std::move(store)) {}
    bool handle(const framework::AppHandle& app, framework::Invoke& call) override;

  private:
    std::shared_ptr<ChannelDataStore> store_;
};

}  // namespace bridge
