#include "devtools_transport.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace platform::devtools {

namespace {

constexpr std::string_view kUnreadMember = "\"postData\"";

// Whether the eight bytes at `at` hold a quote or a NUL: a word without one is passed in one
// step, so that long text streams by quickly even when it is dense with escapes.
bool has_quote_or_nul(const char* at) {
    constexpr std::uint64_t kOnes = 0x0101010101010101;
    constexpr std::uint64_t kHighBits = 0x8080808080808080;
    std::uint64_t word;
    std::memcpy(&word, at, sizeof word);
    const auto has = [&](unsigned char byte) {
        const std::uint64_t differs = word ^ (kOnes * byte);
        return ((differs - kOnes) & ~differs & kHighBits) != 0;
    };
    return has('"') || has('\0');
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

// A string ends at its first quote that no backslash escapes; `escaped_` carries an escape over
// from the read before.
std::string_view MessageFramer::feed_string(std::string_view bytes,
                                            std::vector<std::string>& messages) {
    std::size_t end = 0;
    bool escaped = escaped_;
    while (end < bytes.size()) {
        if (bytes.size() - end >= 8 && !has_quote_or_nul(bytes.data() + end)) {
            // After the word an escape is pending when it ends in an odd run of backslashes.
            std::size_t run = 0;
            while (run < 8 && bytes[end + 7 - run] == '\\') ++run;
            if (run < 8) escaped = run % 2 == 1;
            end += 8;
            continue;
        }
        const char byte = bytes[end];
        if (byte == '\0' || (byte == '"' && !escaped)) break;
        escaped = byte == '\\' && !escaped;
        ++end;
    }
    escaped_ = escaped;
    keep(bytes.substr(0, end));
    if (end == bytes.size()) return {};
    if (bytes[end] == '\0') {
        end_message(messages);
    } else {
        end_string();
    }
    return bytes.substr(end + 1);
}

void MessageFramer::keep(std::string_view text) {
    if (place_ != Place::InString) return;
    // A long string that would overfill the message goes before it is copied.
    const auto length = kept_.size() - string_start_ + text.size();
    if (length > kShortString && kept_.size() + text.size() > kLongestKeptMessage) {
        kept_.resize(string_start_);
        place_ = Place::PassingOver;
        return;
    }
    kept_.append(text);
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
