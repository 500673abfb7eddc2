#pragma once
// The bottom layer of the DevTools host: NUL-terminated JSON messages over Chromium's
// --remote-debugging-pipe descriptors.

#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "message_sink.h"
#include "platform/web_view_host.h"
#include "unique_fd.h"

namespace platform::devtools {

// What a message keeps of its strings: every short one, and a longer one only while the
// message stays within kLongestKeptMessage bytes. That holds a request body of the longest size
// a page may send, which Chromium writes in base64, beside the request's other members.
inline constexpr std::size_t kShortString = 1024;
inline constexpr std::size_t kLongestKeptMessage = 2 * platform::kLongestPageInput;

// Splits a byte stream into NUL-terminated JSON messages without ever holding a page's large
// input whole: a string that the message cannot keep is passed over as it streams in, and so is
// the value of a member that the host never reads ("postData", the body's copy as text beside
// its base64 parts). In place of such a string the message holds `false`, which Chromium never
// writes where it writes a text, or for an object's key the empty key. A message that a read cut
// short is kept until the rest arrives.
class MessageFramer {
  public:
    // Returns the messages completed by `bytes`, in order.
    std::vector<std::string> feed(std::string_view bytes);

  private:
    // Takes the bytes of a string up to its end, or all of `bytes`; returns what is left.
    std::string_view feed_string(std::string_view bytes, std::vector<std::string>& messages);
    // Adds a string's text to the message, unless it is passed over or grows too long.
    void keep(std::string_view text);
    void structure(char byte);
    void end_string();
    void end_message(std::vector<std::string>& messages);

    enum class Place { Between, InString, PassingOver };
    std::string kept_;  // the message so far, without what was passed over
    Place place_ = Place::Between;
    bool escaped_ = false;  // in a string, the bytes so far end with an odd run of backslashes
    bool is_key_ = false;   // the string being read is an object's key
    std::size_t string_start_ = 0;  // where its text starts in kept_
    std::vector<bool> in_object_;   // the open containers, innermost last: object or array
    bool expecting_key_ = false;
    bool value_unread_ = false;  // the member just named is one the host never reads
};

// One end of the socket pair that Chromium sees as descriptors 3 and 4. A socket rather than
// two pipes, so that writing after Chromium died fails with an error instead of SIGPIPE.
class PipeTransport final : public MessageSink {
  public:
    explicit PipeTransport(UniqueFd socket) : socket_(std::move(socket)) {}

    // Safe from any thread; messages from different threads never interleave.
    common::Result<void> send(std::string_view message) override;

    // Blocks, handing each complete message to `on_message`, until Chromium closes its end or
    // shutdown() is called. Run by one thread only.
    void read_until_closed(const std::function<void(std::string)>& on_message);

    // Wakes read_until_closed() and makes later sends fail. Safe from any thread.
    void shutdown();

  private:
    UniqueFd socket_;
    std::mutex send_mutex_;
};

}  // namespace platform::devtools
