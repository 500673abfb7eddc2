#include "devtools_transport.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace platform::devtools {

namespace {

constexpr std::string_view kUnreadMember = "\"postData\"";

// The first quote or NUL in `bytes`, or its size; found with memchr, so that even a long string
// dense with escapes streams past quickly.
std::size_t quote_or_nul(std::string_view bytes) {
    const char* begin = bytes.data();
    const char* end = begin + bytes.size();
    if (auto quote = static_cast<const char*>(std::memchr(begin, '"', bytes.size()))) end = quote;
    if (auto nul = static_cast<const char*>(std::memchr(begin, '\0', end - begin))) end = nul;
    return static_cast<std::size_t>(end - begin);
}

// How many backslashes end `bytes`.
std::size_t trailing_backslashes(std::string_view bytes) {
    const auto last_other = bytes.find_last_not_of('\\');
    return last_other == std::string_view::npos ? bytes.size() : bytes.size() - last_other - 1;
}

}  // namespace

std::vector<std::string> MessageFramer::feed(std::string_view bytes) {
    std::vector<std::string> messages;
    while (!bytes.empty()) {
        if (place_ != Place::Between) {
            bytes = feed_string(bytes, messages);
            continue;
        }
        const char byte = bytes.front();
        bytes.remove_prefix(1);
        if (byte == '\0') {
            end_message(messages);
        } else if (byte == '"') {
            is_key_ = expecting_key_;
            place_ = value_unread_ && !is_key_ ? Place::PassingOver : Place::InString;
            kept_.push_back('"');
            string_start_ = kept_.size();
            escaped_ = false;
        } else {
            kept_.push_back(byte);
            structure(byte);
        }
    }
    return messages;
}

// A string ends at its first quote behind an even run of backslashes; `escaped_` carries an odd
// run over from the read before.
std::string_view MessageFramer::feed_string(std::string_view bytes,
                                            std::vector<std::string>& messages) {
    std::size_t at = 0;
    for (;;) {
        const auto stop = at + quote_or_nul(bytes.substr(at));
        const auto text = bytes.substr(0, stop);
        if (stop == bytes.size() || bytes[stop] == '\0') {
            keep(text);
            if (stop == bytes.size()) {
                const auto run = trailing_backslashes(text);
                escaped_ = run == text.size() ? escaped_ != (run % 2 == 1) : run % 2 == 1;
                return {};
            }
            end_message(messages);
            return bytes.substr(stop + 1);
        }
        const auto run = trailing_backslashes(text.substr(at));
        const bool quote_escaped =
            run == stop - at && at == 0 ? escaped_ != (run % 2 == 1) : run % 2 == 1;
        if (quote_escaped) {
            at = stop + 1;
            continue;
        }
        keep(text);
        end_string();
        return bytes.substr(stop + 1);
    }
}

void MessageFramer::keep(std::string_view text) {
    if (place_ != Place::InString) return;
    kept_.append(text);
    if (kept_.size() - string_start_ > kShortString && kept_.size() > kLongestKeptMessage) {
        kept_.resize(string_start_);
        place_ = Place::PassingOver;
    }
}

void MessageFramer::end_string() {
    if (place_ == Place::InString) {
        kept_.push_back('"');
        value_unread_ =
            is_key_ && std::string_view(kept_).substr(string_start_ - 1) == kUnreadMember;
    } else {
        kept_.resize(string_start_ - 1);  // its opening quote too
        kept_.append(is_key_ ? "\"\"" : "false");
        value_unread_ = false;
    }
    expecting_key_ = false;
    place_ = Place::Between;
}

void MessageFramer::structure(char byte) {
    switch (byte) {
        case '{':
        case '[':
            in_object_.push_back(byte == '{');
            expecting_key_ = byte == '{';
            value_unread_ = false;
            break;
        case '}':
        case ']':
            if (!in_object_.empty()) in_object_.pop_back();
            expecting_key_ = value_unread_ = false;
            break;
        case ',':
            expecting_key_ = !in_object_.empty() && in_object_.back();
            value_unread_ = false;
            break;
        case ':':
            expecting_key_ = false;
            break;
        default:
            break;
    }
}

void MessageFramer::end_message(std::vector<std::string>& messages) {
    messages.push_back(std::move(kept_));
    kept_.clear();
    place_ = Place::Between;
    escaped_ = is_key_ = expecting_key_ = value_unread_ = false;
    in_object_.clear();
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
