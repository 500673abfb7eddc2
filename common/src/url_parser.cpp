// The basic URL parser: the URL Standard's state machine, state by state.

#include <optional>

#include "common/ascii_case.h"
#include "common/url.h"
#include "common/utf.h"
#include "percent_encoding.h"
#include "url_host.h"

namespace common {

namespace {

// Lies above U+10FFFF, so no input code point equals it. at() returns it for every index outside
// the input, -1 included, and each state treats it as the end of input.
constexpr char32_t kEof = 0xFFFFFFFF;

enum class State {
    SchemeStart,
    Scheme,
    NoScheme,
    SpecialRelativeOrAuthority,
    PathOrAuthority,
    Relative,
    RelativeSlash,
    SpecialAuthoritySlashes,
    SpecialAuthorityIgnoreSlashes,
    Authority,
    Host,
    Hostname,
    Port,
    File,
    FileSlash,
    FileHost,
    PathStart,
    Path,
    OpaquePath,
    Query,
    Fragment,
};

// Maps the public override onto the internal state; OpaquePath, and any value not listed, falls
// through to OpaquePath.
State to_state(UrlParserState override) {
    switch (override) {
        case UrlParserState::SchemeStart:
            return State::SchemeStart;
        case UrlParserState::Host:
            return State::Host;
        case UrlParserState::Hostname:
            return State::Hostname;
        case UrlParserState::Port:
            return State::Port;
        case UrlParserState::PathStart:
            return State::PathStart;
        case UrlParserState::Query:
            return State::Query;
        case UrlParserState::Fragment:
            return State::Fragment;
        case UrlParserState::OpaquePath:
            break;
    }
    return State::OpaquePath;
}

bool is_ascii_alpha(char32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_ascii_digit(char32_t c) {
    return c >= '0' && c <= '9';
}
char32_t ascii_lower(char32_t c) {
    return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
}

// Covers U+0000 through U+0020: all C0 controls and the space.
bool is_c0_control_or_space(char32_t c) {
    return c <= 0x20;
}
bool is_tab_or_newline(char32_t c) {
    return c == '\t' || c == '\n' || c == '\r';
}

// "C|" counts as well as "C:"; only the colon form is normalized.
bool is_drive_letter_pair(char32_t first, char32_t second) {
    return is_ascii_alpha(first) && (second == ':' || second == '|');
}

// On UTF-8 text: two ASCII bytes are two code points, and no byte of a multi-byte sequence
// is a letter.
bool is_windows_drive_letter(std::string_view s) {
    return s.size() == 2 &&
           is_drive_letter_pair(static_cast<unsigned char>(s[0]), static_cast<unsigned char>(s[1]));
}

bool is_normalized_windows_drive_letter(std::string_view s) {
    return is_windows_drive_letter(s) && s[1] == ':';
}

// True for "C:" alone or followed by /, \, ? or #; "C:x" is false.
bool starts_with_windows_drive_letter(std::u32string_view s) {
    if (s.size() < 2 || !is_drive_letter_pair(s[0], s[1])) return false;
    return s.size() == 2 || s[2] == '/' || s[2] == '\\' || s[2] == '?' || s[2] == '#';
}

// The path buffer holds percent-encoded text, so encoded dots count too, in either hex case: "%2E"
// and "%2e" both mean ".".
bool is_single_dot_segment(std::string_view s) {
    return s == "." || equals_ignoring_ascii_case(s, "%2e");
}

bool is_double_dot_segment(std::string_view s) {
    return s == ".." || equals_ignoring_ascii_case(s, ".%2e") ||
           equals_ignoring_ascii_case(s, "%2e.") || equals_ignoring_ascii_case(s, "%2e%2e");
}

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so "é" is two bytes and one
// code point. The authority state needs this because its buffer holds UTF-8 while pointer_ counts
// code points.
std::size_t count_code_points(std::string_view utf8) {
    std::size_t count = 0;
    for (const char c : utf8) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

// The input as code points: ill-formed UTF-8 becomes U+FFFD, tabs and newlines go, and
// without a state override leading and trailing C0 controls and spaces go too. Those are
// single bytes that never occur inside a multi-byte sequence, so trimming works on bytes.
std::u32string prepare_input(std::string_view input, bool trim) {
    if (trim) {
        while (!input.empty() &&
               is_c0_control_or_space(static_cast<unsigned char>(input.front()))) {
            input.remove_prefix(1);
        }
        while (!input.empty() && is_c0_control_or_space(static_cast<unsigned char>(input.back()))) {
            input.remove_suffix(1);
        }
    }
    std::u32string out;
    out.reserve(input.size());
    for (std::size_t pos = 0; pos < input.size();) {
        const char32_t c = next_code_point(input, pos);
        if (!is_tab_or_newline(c)) out.push_back(c);
    }
    return out;
}

// What a state step tells the loop: go on, stop with success, or stop with failure.
enum class Step { Continue, Return, Fail };

}  // namespace

// Runs the state machine once over the prepared input and writes each component straight into the
// Url it was given. base_ may be null, and the referenced Url must outlive the parser.
class UrlParser {
  public:
    // special_ starts from the URL's current scheme, which matters for overrides on an existing
    // URL. Trimming happens only without an override.
    UrlParser(std::string_view input, const Url* base, Url& url,
              std::optional<UrlParserState> override)
        : input_(prepare_input(input, !override.has_value())),
          base_(base),
          url_(url),
          override_(override),
          state_(override ? to_state(*override) : State::SchemeStart),
          special_(url.is_special()) {}

    // Each pass hands the code point at pointer_ to the current state and then advances. The
    // end-of-input step runs once, at pointer_ == size, before the loop stops. A state that calls
    // go_back makes the next pass see the same code point again. For "ab" the states see 'a', 'b'
    // and kEof.
    Result<void> run() {
        // opaque_path() dereferences opaque_path_, so an OpaquePath override needs it present.
        if (state_ == State::OpaquePath && !url_.opaque_path_) url_.opaque_path_.emplace();
        for (;;) {
            const Step step = run_state(current());
            if (step == Step::Return) return {};
            if (step == Step::Fail) return fail("invalid URL: " + error_);
            if (pointer_ >= static_cast<std::ptrdiff_t>(input_.size())) return {};
            ++pointer_;
        }
    }

  private:
    char32_t current() const { return at(pointer_); }
    char32_t at(std::ptrdiff_t i) const {
        return i >= 0 && i < static_cast<std::ptrdiff_t>(input_.size())
                   ? input_[static_cast<std::size_t>(i)]
                   : kEof;
    }
    // pointer_ must lie in 0..size; at size the view is empty.
    std::u32string_view rest_from_pointer() const {
        return std::u32string_view(input_).substr(static_cast<std::size_t>(pointer_));
    }
    // Looks only at the single code point after the current one.
    bool remaining_starts_with(char32_t c) const { return at(pointer_ + 1) == c; }

    // Asked at nearly every code point, so kept beside the scheme rather than looked up.
    bool special() const { return special_; }
    // Every scheme change must go through here so that special_ stays in step with scheme_.
    void set_scheme(std::string scheme) {
        url_.scheme_ = std::move(scheme);
        special_ = url_.is_special();
    }
    bool has_override() const { return override_.has_value(); }
    // A backslash ends a segment only in special URLs.
    bool is_path_end(char32_t c) const {
        return c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\');
    }

    Step failure(std::string reason) {
        error_ = std::move(reason);
        return Step::Fail;
    }
    void go_back() { --pointer_; }
    // Buffers hold UTF-8; ASCII skips the encoder.
    void append_to_buffer(char32_t c) {
        if (c < 0x80) {
            buffer_.push_back(static_cast<char>(c));
        } else {
            append_utf8(buffer_, c);
        }
    }

    void shorten_path() {
        auto& path = url_.path_;
        if (url_.scheme_ == "file" && path.size() == 1 &&
            is_normalized_windows_drive_letter(path.front())) {
            return;
        }
        if (!path.empty()) path.pop_back();
    }

    // Only reached from states entered with a non-null base_.
    void copy_authority_from_base() {
        url_.username_ = base_->username_;
        url_.password_ = base_->password_;
        url_.host_ = base_->host_;
        url_.port_ = base_->port_;
    }

    Step run_state(char32_t c) {
        switch (state_) {
            case State::SchemeStart:
                return scheme_start(c);
            case State::Scheme:
                return scheme(c);
            case State::NoScheme:
                return no_scheme(c);
            case State::SpecialRelativeOrAuthority:
                return special_relative_or_authority(c);
            case State::PathOrAuthority:
                return path_or_authority(c);
            case State::Relative:
                return relative(c);
            case State::RelativeSlash:
                return relative_slash(c);
            case State::SpecialAuthoritySlashes:
                return special_authority_slashes(c);
            case State::SpecialAuthorityIgnoreSlashes:
                return special_authority_ignore_slashes(c);
            case State::Authority:
                return authority(c);
            case State::Host:
            case State::Hostname:
                return host(c);
            case State::Port:
                return port(c);
            case State::File:
                return file(c);
            case State::FileSlash:
                return file_slash(c);
            case State::FileHost:
                return file_host(c);
            case State::PathStart:
                return path_start(c);
            case State::Path:
                return path(c);
            case State::OpaquePath:
                return opaque_path(c);
            case State::Query:
                return query(c);
            case State::Fragment:
                return fragment(c);
        }
        // Reached only for a value outside the enum, since every listed state returns above.
        return failure("unknown parser state");
    }

    // Without an override, a non-letter means the input has no scheme; go_back lets NoScheme see
    // the same code point.
    Step scheme_start(char32_t c) {
        if (is_ascii_alpha(c)) {
            append_to_buffer(ascii_lower(c));
            state_ = State::Scheme;
        } else if (!has_override()) {
            state_ = State::NoScheme;
            go_back();
        } else {
            return failure("scheme does not begin with a letter");
        }
        return Step::Continue;
    }

    Step scheme(char32_t c) {
        if (is_ascii_alpha(c) || is_ascii_digit(c) || c == '+' || c == '-' || c == '.') {
            append_to_buffer(ascii_lower(c));
            return Step::Continue;
        }
        if (c != ':') {
            if (has_override()) return failure("invalid code point in scheme");
            buffer_.clear();
            state_ = State::NoScheme;
            // Set to -1 because run() increments before the next step, so NoScheme starts at index
            // 0 with an empty buffer. For example, "a/b" buffers "a", meets '/', and is then read
            // whole as a relative URL.
            pointer_ = -1;  // start over from the first code point
            return Step::Continue;
        }
        if (has_override()) {
            // The protocol setter cannot switch between special and other schemes, turn a URL
            // with credentials or a port into a file URL, or a file URL with an empty host
            // into anything else.
            if (special() != is_special_scheme(buffer_)) return Step::Return;
            if ((url_.includes_credentials() || url_.port_) && buffer_ == "file") {
                return Step::Return;
            }
            if (url_.scheme_ == "file" && url_.host_ && url_.host_->kind == HostKind::Empty) {
                return Step::Return;
            }
        }
        set_scheme(std::move(buffer_));
        buffer_.clear();
        if (has_override()) {
            if (url_.port_ && url_.port_ == default_port(url_.scheme_)) url_.port_.reset();
            return Step::Return;
        }
        if (url_.scheme_ == "file") {
            state_ = State::File;
        } else if (special() && base_ != nullptr && base_->scheme_ == url_.scheme_) {
            state_ = State::SpecialRelativeOrAuthority;
        } else if (special()) {
            state_ = State::SpecialAuthoritySlashes;
        } else if (remaining_starts_with('/')) {
            state_ = State::PathOrAuthority;
            ++pointer_;
        } else {
            // "mailto:x" ends up here: everything after the colon goes to the opaque path.
            url_.opaque_path_.emplace();
            state_ = State::OpaquePath;
        }
        return Step::Continue;
    }

    Step no_scheme(char32_t c) {
        // A base with an opaque path accepts only a fragment-only reference such as "#x". An empty
        // input fails too, since kEof is not '#'.
        if (base_ == nullptr || (base_->has_opaque_path() && c != '#')) {
            return failure("relative URL without a base");
        }
        if (base_->has_opaque_path()) {
            set_scheme(base_->scheme_);
            url_.path_ = base_->path_;
            url_.opaque_path_ = base_->opaque_path_;
            url_.query_ = base_->query_;
            url_.fragment_.emplace();
            state_ = State::Fragment;
        } else {
            // go_back hands the same code point to File or Relative.
            state_ = base_->scheme_ == "file" ? State::File : State::Relative;
            go_back();
        }
        return Step::Continue;
    }

    Step special_relative_or_authority(char32_t c) {
        // Both slashes are consumed: pointer_ moves onto the second, and run() steps past it.
        if (c == '/' && remaining_starts_with('/')) {
            state_ = State::SpecialAuthorityIgnoreSlashes;
            ++pointer_;
        } else {
            state_ = State::Relative;
            go_back();
        }
        return Step::Continue;
    }

    Step path_or_authority(char32_t c) {
        if (c == '/') {
            state_ = State::Authority;
        } else {
            state_ = State::Path;
            go_back();
        }
        return Step::Continue;
    }

    Step relative(char32_t c) {
        set_scheme(base_->scheme_);
        if (c == '/' || (special() && c == '\\')) {
            state_ = State::RelativeSlash;
            return Step::Continue;
        }
        copy_authority_from_base();
        url_.path_ = base_->path_;
        url_.query_ = base_->query_;
        if (c == '?') {
            url_.query_.emplace();
            state_ = State::Query;
        } else if (c == '#') {
            url_.fragment_.emplace();
            state_ = State::Fragment;
        } else if (c != kEof) {
            url_.query_.reset();
            shorten_path();
            state_ = State::Path;
            go_back();
        }
        return Step::Continue;
    }

    Step relative_slash(char32_t c) {
        if (special() && (c == '/' || c == '\\')) {
            state_ = State::SpecialAuthorityIgnoreSlashes;
        } else if (c == '/') {
            state_ = State::Authority;
        } else {
            copy_authority_from_base();
            state_ = State::Path;
            go_back();
        }
        return Step::Continue;
    }

    // Tolerates missing slashes: "http:example.com" still reaches Authority, since a non-slash is
    // read again in the next state.
    Step special_authority_slashes(char32_t c) {
        state_ = State::SpecialAuthorityIgnoreSlashes;
        if (c == '/' && remaining_starts_with('/')) {
            ++pointer_;
        } else {
            go_back();
        }
        return Step::Continue;
    }

    // Skips any run of '/' and '\', however long.
    Step special_authority_ignore_slashes(char32_t c) {
        if (c != '/' && c != '\\') {
            state_ = State::Authority;
            go_back();
        }
        return Step::Continue;
    }

    // Buffers code points until '@' or a path end. Each '@' turns the buffer into credentials:
    // text up to the first ':' ever seen goes to the username, and all later text goes to the
    // password. A second '@' first puts "%40" for the earlier one at the front of the buffer. For
    // "u:p@q@h", the first '@' gives username "u" and password "p"; the second appends the encoded
    // "%40q" to the password.
    Step authority(char32_t c) {
        if (c == '@') {
            if (at_sign_seen_) buffer_.insert(0, "%40");
            at_sign_seen_ = true;
            // Everything before the first ":" is the username, the rest the password.
            std::string_view credentials = buffer_;
            if (!password_token_seen_) {
                const std::size_t colon = credentials.find(':');
                percent_encode_append(url_.username_, credentials.substr(0, colon),
                                      EncodeSet::Userinfo);
                if (colon == std::string_view::npos) {
                    credentials = {};
                } else {
                    password_token_seen_ = true;
                    credentials.remove_prefix(colon + 1);
                }
            }
            percent_encode_append(url_.password_, credentials, EncodeSet::Userinfo);
            buffer_.clear();
        } else if (is_path_end(c)) {
            if (at_sign_seen_ && buffer_.empty()) return failure("credentials without a host");
            // Rewinds to the first buffered code point so that Host reads again the text after the
            // last '@': for a buffer of 4 code points, pointer_ drops by 5 and run() adds 1 back.
            pointer_ -= static_cast<std::ptrdiff_t>(count_code_points(buffer_) + 1);
            buffer_.clear();
            state_ = State::Host;
        } else {
            append_to_buffer(c);
        }
        return Step::Continue;
    }

    // Shared by Host and Hostname. A file URL under an override is handed whole to FileHost.
    Step host(char32_t c) {
        if (has_override() && url_.scheme_ == "file") {
            go_back();
            state_ = State::FileHost;
        } else if (c == ':' && !inside_brackets_) {
            if (buffer_.empty()) return failure("port without a host");
            if (override_ == UrlParserState::Hostname) return failure("port in a hostname");
            Result<Host> parsed = parse_host(buffer_, host_syntax());
            if (!parsed) return failure(parsed.error().message);
            url_.host_ = std::move(*parsed);
            buffer_.clear();
            state_ = State::Port;
        } else if (is_path_end(c)) {
            go_back();
            if (special() && buffer_.empty()) return failure("special URL without a host");
            // An override may not empty the host of a URL that has credentials or a port.
            if (has_override() && buffer_.empty() && (url_.includes_credentials() || url_.port_)) {
                return failure("empty host with credentials or a port");
            }
            Result<Host> parsed = parse_host(buffer_, host_syntax());
            if (!parsed) return failure(parsed.error().message);
            url_.host_ = std::move(*parsed);
            buffer_.clear();
            state_ = State::PathStart;
            // Under an override, the host setters stop after the host.
            if (has_override()) return Step::Return;
        } else {
            if (c == '[') inside_brackets_ = true;
            if (c == ']') inside_brackets_ = false;
            append_to_buffer(c);
        }
        return Step::Continue;
    }

    HostSyntax host_syntax() const { return special() ? HostSyntax::Special : HostSyntax::Opaque; }

    // Digits are buffered, and at any other code point the buffer becomes the port. The range
    // check after each digit keeps value within uint32, and leading zeros are allowed, so "0080"
    // is 80. With an override a non-digit simply ends the port, so "8080x" sets 8080.
    Step port(char32_t c) {
        if (is_ascii_digit(c)) {
            append_to_buffer(c);
            return Step::Continue;
        }
        if (!is_path_end(c) && !has_override()) return failure("invalid code point in port");
        if (!buffer_.empty()) {
            std::uint32_t value = 0;
            for (const char digit : buffer_) {
                value = value * 10 + static_cast<std::uint32_t>(digit - '0');
                if (value > 65535) return failure("port out of range");
            }
            const auto port = static_cast<std::uint16_t>(value);
            url_.port_ = port == default_port(url_.scheme_) ? std::nullopt
                                                            : std::optional<std::uint16_t>(port);
            buffer_.clear();
            if (has_override()) return Step::Return;
        } else if (has_override()) {
            return failure("port does not begin with a digit");
        }
        state_ = State::PathStart;
        go_back();
        return Step::Continue;
    }

    // The host starts out empty. With a file base, any input that is not a slash inherits the
    // base's host, path and query, as relative() does. A leading drive letter, as in "C|/x",
    // clears the inherited path instead of shortening it. With no file base, the input is read as
    // a path.
    Step file(char32_t c) {
        set_scheme("file");
        url_.host_ = Host{};
        if (c == '/' || c == '\\') {
            state_ = State::FileSlash;
        } else if (base_ != nullptr && base_->scheme_ == "file") {
            url_.host_ = base_->host_;
            url_.path_ = base_->path_;
            url_.query_ = base_->query_;
            if (c == '?') {
                url_.query_.emplace();
                state_ = State::Query;
            } else if (c == '#') {
                url_.fragment_.emplace();
                state_ = State::Fragment;
            } else if (c != kEof) {
                url_.query_.reset();
                if (!starts_with_windows_drive_letter(rest_from_pointer())) {
                    shorten_path();
                } else {
                    url_.path_.clear();
                }
                state_ = State::Path;
                go_back();
            }
        } else {
            state_ = State::Path;
            go_back();
        }
        return Step::Continue;
    }

    Step file_slash(char32_t c) {
        if (c == '/' || c == '\\') {
            state_ = State::FileHost;
            return Step::Continue;
        }
        if (base_ != nullptr && base_->scheme_ == "file") {
            url_.host_ = base_->host_;
            if (!starts_with_windows_drive_letter(rest_from_pointer()) && !base_->path_.empty() &&
                is_normalized_windows_drive_letter(base_->path_.front())) {
                url_.path_.push_back(base_->path_.front());
            }
        }
        state_ = State::Path;
        go_back();
        return Step::Continue;
    }

    // Buffers the host until a slash, '?', '#' or the end.
    Step file_host(char32_t c) {
        if (c != kEof && c != '/' && c != '\\' && c != '?' && c != '#') {
            append_to_buffer(c);
            return Step::Continue;
        }
        go_back();
        if (!has_override() && is_windows_drive_letter(buffer_)) {
            // The buffer is kept: the path state takes the drive letter as its first segment.
            state_ = State::Path;
        } else if (buffer_.empty()) {
            url_.host_ = Host{};
            if (has_override()) return Step::Return;
            state_ = State::PathStart;
        } else {
            Result<Host> parsed = parse_host(buffer_, HostSyntax::Special);
            if (!parsed) return failure(parsed.error().message);
            // "localhost" becomes the empty host.
            if (parsed->kind == HostKind::Domain && parsed->text == "localhost") *parsed = Host{};
            url_.host_ = std::move(*parsed);
            if (has_override()) return Step::Return;
            buffer_.clear();
            state_ = State::PathStart;
        }
        return Step::Continue;
    }

    // Special URLs skip one leading '/' or '\', while others skip a '/' only. Without an override,
    // '?' and '#' lead straight to the query or fragment. At the end, an override on a URL with no
    // host appends one empty segment.
    Step path_start(char32_t c) {
        if (special()) {
            state_ = State::Path;
            if (c != '/' && c != '\\') go_back();
        } else if (!has_override() && c == '?') {
            url_.query_.emplace();
            state_ = State::Query;
        } else if (!has_override() && c == '#') {
            url_.fragment_.emplace();
            state_ = State::Fragment;
        } else if (c != kEof) {
            state_ = State::Path;
            if (c != '/') go_back();
        } else if (has_override() && !url_.host_) {
            url_.path_.emplace_back();
        }
        return Step::Continue;
    }

    // Buffers encoded code points until a slash or the end, and also '?' or '#' when there is no
    // override; under an override those two are segment text. ".." drops the last segment and "."
    // adds none. Either one at the end adds an empty segment so that the path keeps its trailing
    // slash: "/a/b/.." gives ["a", ""], serialized as "/a/".
    Step path(char32_t c) {
        const bool slash = c == '/' || (special() && c == '\\');
        if (!(c == kEof || slash || (!has_override() && (c == '?' || c == '#')))) {
            percent_encode_append(buffer_, c, EncodeSet::Path);
            return Step::Continue;
        }
        if (is_double_dot_segment(buffer_)) {
            shorten_path();
            if (!slash) url_.path_.emplace_back();
        } else if (is_single_dot_segment(buffer_)) {
            if (!slash) url_.path_.emplace_back();
        } else {
            // A buffered "C|" as the first segment of a file path is stored as "C:";
            // is_windows_drive_letter guarantees that index 1 exists.
            if (url_.scheme_ == "file" && url_.path_.empty() && is_windows_drive_letter(buffer_)) {
                buffer_[1] = ':';
            }
            url_.path_.push_back(std::move(buffer_));
        }
        buffer_.clear();
        if (c == '?') {
            url_.query_.emplace();
            state_ = State::Query;
        } else if (c == '#') {
            url_.fragment_.emplace();
            state_ = State::Fragment;
        }
        return Step::Continue;
    }

    // Each code point is appended as it comes, with C0-control encoding; '?' and '#' end the path
    // even under an override.
    Step opaque_path(char32_t c) {
        if (c == '?') {
            url_.query_.emplace();
            state_ = State::Query;
        } else if (c == '#') {
            url_.fragment_.emplace();
            state_ = State::Fragment;
        } else if (c == ' ' && (remaining_starts_with('?') || remaining_starts_with('#'))) {
            // A space before a query or fragment is encoded so that it survives their removal.
            *url_.opaque_path_ += "%20";
        } else if (c != kEof) {
            percent_encode_append(*url_.opaque_path_, c, EncodeSet::C0Control);
        }
        return Step::Continue;
    }

    // Raw code points are buffered and encoded once, at '#' or the end, with the set chosen by
    // specialness; under an override '#' is query text. The query is created here when an override
    // entered this state without one.
    Step query(char32_t c) {
        if (c == kEof || (!has_override() && c == '#')) {
            if (!url_.query_) url_.query_.emplace();
            percent_encode_append(*url_.query_, buffer_,
                                  special() ? EncodeSet::SpecialQuery : EncodeSet::Query);
            buffer_.clear();
            if (c == '#') {
                url_.fragment_.emplace();
                state_ = State::Fragment;
            }
        } else {
            append_to_buffer(c);
        }
        return Step::Continue;
    }

    // Each code point is encoded as it arrives; the fragment may be absent when an override
    // started in this state.
    Step fragment(char32_t c) {
        if (c != kEof) {
            if (!url_.fragment_) url_.fragment_.emplace();
            percent_encode_append(*url_.fragment_, c, EncodeSet::Fragment);
        }
        return Step::Continue;
    }

    const std::u32string input_;
    const Url* const base_;
    Url& url_;
    const std::optional<UrlParserState> override_;
    State state_;
    // Signed because go_back at index 0 and the restart in scheme() both set it to -1, which run()
    // raises back to 0.
    std::ptrdiff_t pointer_ = 0;
    // Holds the UTF-8 text of the component being read, shared by all states.
    std::string buffer_;
    std::string error_;
    // These three flags persist across code points within one authority or host.
    bool at_sign_seen_ = false;
    bool inside_brackets_ = false;
    bool password_token_seen_ = false;
    // Cached from url_'s scheme; changed only by set_scheme.
    bool special_;
};

// Parses into a fresh Url, with trimming, relative to base when base is non-null.
Result<Url> Url::parse(std::string_view input, const Url* base) {
    Url url;
    COMMON_TRY(UrlParser(input, base, url, std::nullopt).run());
    return url;
}

// Runs from the given state over this Url, with no base and no trimming of the input.
Result<void> Url::parse_with_state_override(std::string_view input, UrlParserState state) {
    return UrlParser(input, nullptr, *this, state).run();
}

}  // namespace common
