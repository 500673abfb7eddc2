#pragma once
// The bottom layer of the DevTools host: NUL-terminated JSON messages over Chromium's
// --remote-debugging-pipe descriptors.

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "message_sink.h"
#include "unique_fd.h"

namespace platform::devtools {

// Splits a byte stream into NUL-terminated messages, keeping a message that a read cut short
// until the rest arrives.
class MessageFramer {
  public:
    // Returns the messages completed by `bytes`, in order.
    std::vector<std::string> feed(std::string_view bytes);

  private:
    std::string partial_;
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
