#include "url_pattern_canonicalize.h"

#include "common/url.h"

namespace common::url_pattern {

namespace {

Url dummy_url() {
    // A constant address; it always parses.
    return *Url::parse("https://dummy.invalid/");
}

Failure<Error> invalid(std::string_view component, std::string_view value) {
    return fail("invalid " + std::string(component) + " \"" + std::string(value) + "\"");
}

}  // namespace

Result<std::string> canonicalize_protocol(std::string_view value) {
    if (value.empty()) return std::string();
    auto url = Url::parse(std::string(value) + "://dummy.test");
    if (!url) return invalid("protocol", value);
    return url->scheme();
}

Result<std::string> canonicalize_username(std::string_view value) {
    if (value.empty()) return std::string();
    Url url = dummy_url();
    url.set_username(value);
    return url.username();
}

Result<std::string> canonicalize_password(std::string_view value) {
    if (value.empty()) return std::string();
    Url url = dummy_url();
    url.set_password(value);
    return url.password();
}

Result<std::string> canonicalize_hostname(std::string_view value) {
    if (value.empty()) return std::string();
    Url url = dummy_url();
    if (!url.parse_with_state_override(value, UrlParserState::Hostname)) {
        return invalid("hostname", value);
    }
    return url.host() ? url.host()->serialize() : std::string();
}

Result<std::string> canonicalize_ipv6_hostname(std::string_view value) {
    std::string result;
    for (char c : value) {
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex && c != '[' && c != ']' && c != ':') return invalid("IPv6 hostname", value);
        result += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return result;
}

Result<std::string> canonicalize_port(std::string_view value,
                                      std::optional<std::string_view> protocol) {
    if (value.empty()) return std::string();
    Url url;
    if (protocol) url.set_scheme(*protocol);
    if (!url.parse_with_state_override(value, UrlParserState::Port)) return invalid("port", value);
    return url.port_text();
}

Result<std::string> canonicalize_pathname(std::string_view value) {
    if (value.empty()) return std::string();
    // A relative path is parsed behind "/-" so that dot segments cannot climb out of it.
    const bool leading_slash = value.front() == '/';
    const std::string modified = (leading_slash ? "" : "/-") + std::string(value);
    Url url;
    url.set_scheme("https");
    if (!url.parse_with_state_override(modified, UrlParserState::PathStart)) {
        return invalid("pathname", value);
    }
    std::string result = url.pathname();
    if (!leading_slash) result.erase(0, 2);
    return result;
}

Result<std::string> canonicalize_opaque_pathname(std::string_view value) {
    if (value.empty()) return std::string();
    Url url;
    if (!url.parse_with_state_override(value, UrlParserState::OpaquePath)) {
        return invalid("pathname", value);
    }
    return url.pathname();
}

Result<std::string> canonicalize_search(std::string_view value) {
    if (value.empty()) return std::string();
    Url url = dummy_url();
    if (!url.parse_with_state_override(value, UrlParserState::Query)) {
        return invalid("search", value);
    }
    return url.query().value_or("");
}

Result<std::string> canonicalize_hash(std::string_view value) {
    if (value.empty()) return std::string();
    Url url = dummy_url();
    if (!url.parse_with_state_override(value, UrlParserState::Fragment)) {
        return invalid("hash", value);
    }
    return url.fragment().value_or("");
}

}  // namespace common::url_pattern
