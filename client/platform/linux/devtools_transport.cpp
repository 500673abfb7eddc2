#include "devtools_transport.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace platform::devtools {

std::vector<std::string> MessageFramer::feed(std::string_view bytes) {
    std::vector<std::string> messages;
    for (;;) {
        auto end = bytes.find('\0');
        if (end == std::string_view::npos) break;
        partial_.append(bytes.substr(0, end));
        messages.push_back(std::move(partial_));
        partial_.clear();
        bytes.remove_prefix(end + 1);
    }
    partial_.append(bytes);
    return messages;
}

common::Result<void> PipeTransport::send(std::string_view message) {
    std::string frame(message);
    frame.push_back('\0');
    std::lock_guard lock(send_mutex_);
    std::string_view rest = frame;
    while (!rest.empty()) {
        auto written = ::send(socket_.get(), rest.data(), rest.size(), MSG_NOSIGNAL);
        if (written < 0) {
            if (errno == EINTR) continue;
            return common::fail(std::string("DevTools pipe send: ") + std::strerror(errno));
        }
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

void PipeTransport::read_until_closed(const std::function<void(std::string)>& on_message) {
    MessageFramer framer;
    char buffer[64 * 1024];
    for (;;) {
        auto count = ::recv(socket_.get(), buffer, sizeof buffer, 0);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return;
        for (auto& message : framer.feed({buffer, static_cast<std::size_t>(count)})) {
            on_message(std::move(message));
        }
    }
}

void PipeTransport::shutdown() {
    ::shutdown(socket_.get(), SHUT_RDWR);
}

}  // namespace platform::devtools
