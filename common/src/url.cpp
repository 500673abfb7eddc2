/*
 * Holds the table of special schemes with their default ports and builds the string forms of a
 * parsed Url. Each accessor serializes one component, href joins them all, and origin derives the
 * origin, parsing the path again for blob URLs. The credential setters percent-encode their input,
 * while set_scheme stores it as given.
 */
#include "common/url.h"

#include <array>
#include <utility>

#include "percent_encoding.h"

namespace common {

namespace {
// file is special but has no default port, so default_port gives nullopt both for it and for any
// scheme not listed. Matching is exact and case-sensitive, so "HTTP" is not special here.
constexpr std::array<std::pair<std::string_view, std::optional<std::uint16_t>>, 6> kSpecialSchemes{{
    {"ftp", 21},
    {"file", std::nullopt},
    {"http", 80},
    {"https", 443},
    {"ws", 80},
    {"wss", 443},
}};
}  // namespace

bool is_special_scheme(std::string_view scheme) {
    for (const auto& [name, port] : kSpecialSchemes) {
        if (name == scheme) return true;
    }
    return false;
}

std::optional<std::uint16_t> default_port(std::string_view scheme) {
    for (const auto& [name, port] : kSpecialSchemes) {
        if (name == scheme) return port;
    }
    return std::nullopt;
}

bool Url::is_special() const {
    return is_special_scheme(scheme_);
}

void Url::set_username(std::string_view value) {
    // Cleared first because percent_encode_append appends to what is already there.
    username_.clear();
    percent_encode_append(username_, value, EncodeSet::Userinfo);
}

void Url::set_password(std::string_view value) {
    password_.clear();
    percent_encode_append(password_, value, EncodeSet::Userinfo);
}

void Url::set_scheme(std::string_view scheme) {
    scheme_.assign(scheme);
}

std::string Url::protocol() const {
    return scheme_ + ":";
}

std::string Url::host_text() const {
    if (!host_) return {};
    if (!port_) return host_->serialize();
    return host_->serialize() + ":" + std::to_string(*port_);
}

std::string Url::hostname() const {
    return host_ ? host_->serialize() : std::string();
}

std::string Url::port_text() const {
    return port_ ? std::to_string(*port_) : std::string();
}

std::string Url::pathname() const {
    if (opaque_path_) return *opaque_path_;
    std::string out;
    for (const std::string& segment : path_) {
        out.push_back('/');
        out += segment;
    }
    return out;
}

std::string Url::search() const {
    return query_ && !query_->empty() ? "?" + *query_ : std::string();
}

std::string Url::hash() const {
    return fragment_ && !fragment_->empty() ? "#" + *fragment_ : std::string();
}

std::string Url::href() const {
    std::string out = scheme_ + ":";
    if (host_) {
        out += "//";
        if (includes_credentials()) {
            out += username_;
            if (!password_.empty()) out += ":" + password_;
            out.push_back('@');
        }
        out += host_text();
    } else if (!opaque_path_ && path_.size() > 1 && path_.front().empty()) {
        // Keeps a path that begins with "//" from reading as an authority.
        out += "/.";
    }
    // With no host and path ["", "x"], pathname is "//x" and href gives "scheme:/.//x".
    out += pathname();
    if (query_) out += "?" + *query_;
    if (fragment_) out += "#" + *fragment_;
    return out;
}

std::string Url::origin() const {
    if (scheme_ == "blob") {
        // A blob URL carries its creator's origin in its path, for http and https alone.
        Result<Url> inner = Url::parse(pathname());
        if (inner && (inner->scheme_ == "http" || inner->scheme_ == "https")) {
            return inner->origin();
        }
        return "null";
    }
    if (scheme_ == "file" || !is_special() || !host_) return "null";
    return scheme_ + "://" + host_text();
}

}  // namespace common
