/*
 * Fills in every component of a URLPatternInit from three layers in order: the given defaults, the
 * components of the parsed base URL, and the components the init sets itself. Each later layer
 * overwrites the earlier one. For a URL each component the init sets is canonicalised, and for a
 * pattern it stays pattern text. Port and pathname canonicalisation depend on the protocol
 * resolved before them, so protocol must be handled first. A relative pathname is joined to the
 * directory of the base URL's path.
 */
#include "url_pattern_init.h"

#include "common/url.h"
#include "url_pattern_canonicalize.h"
#include "url_pattern_parts.h"

namespace common::url_pattern {

namespace {

// Base URL components are plain text; as pattern text they need escaping.
std::string from_base(std::string_view value, InitType type) {
    return type == InitType::Pattern ? escape_pattern_string(value) : std::string(value);
}

// For patterns, an escaped slash "\/" and a group opening before a slash "{/" also count as
// absolute, so "{/}foo" is not joined to the base path.
bool is_absolute_pathname(std::string_view value, InitType type) {
    if (value.empty()) return false;
    if (value[0] == '/') return true;
    if (type == InitType::Url || value.size() < 2) return false;
    return (value[0] == '\\' || value[0] == '{') && value[1] == '/';
}

std::string_view strip_prefix(std::string_view value, char prefix) {
    if (!value.empty() && value.front() == prefix) value.remove_prefix(1);
    return value;
}

// The booleans cascade down the component order, so each component the init sets stops inheritance
// of every later one. If the init sets only pathname, protocol, hostname, port, username and
// password come from the base, while search and hash do not. Username is blocked only by protocol,
// hostname, port or username itself. Patterns never take username or password from the base.
void inherit_from_base(const Url& base, const UrlPatternInit& init, InitType type,
                       UrlPatternInit& result) {
    const bool protocol = init.protocol.has_value();
    const bool hostname = protocol || init.hostname.has_value();
    const bool port = hostname || init.port.has_value();
    const bool pathname = port || init.pathname.has_value();
    const bool search = pathname || init.search.has_value();
    const bool hash = search || init.hash.has_value();
    const bool username = protocol || init.hostname || init.port || init.username;
    const bool password = username || init.password;

    if (!protocol) result.protocol = from_base(base.scheme(), type);
    if (type != InitType::Pattern && !username) result.username = from_base(base.username(), type);
    if (type != InitType::Pattern && !password) result.password = from_base(base.password(), type);
    if (!hostname) result.hostname = from_base(base.host() ? base.host()->serialize() : "", type);
    // The port text is copied without pattern escaping, unlike every other inherited component.
    if (!port) result.port = base.port_text();
    if (!pathname) result.pathname = from_base(base.pathname(), type);
    if (!search) result.search = from_base(base.query().value_or(""), type);
    if (!hash) result.hash = from_base(base.fragment().value_or(""), type);
}

// For a pattern each component stays pattern text; for a URL it is canonicalised.
Result<std::string> process(std::string_view value, InitType type,
                            Result<std::string> (*canonicalize)(std::string_view)) {
    if (type == InitType::Pattern) return std::string(value);
    return canonicalize(value);
}

}  // namespace

Result<UrlPatternInit> process_init(const UrlPatternInit& init, InitType type,
                                    const UrlPatternInit& defaults) {
    // The result starts from the defaults, and base_url is cleared so the output never carries
    // one.
    UrlPatternInit result = defaults;
    result.base_url.reset();
    std::optional<Url> base;
    if (init.base_url) {
        auto parsed = Url::parse(*init.base_url);
        if (!parsed) return fail("invalid base URL \"" + *init.base_url + "\"");
        base = std::move(*parsed);
        // Base components are filled in before the init's own components, so the explicit ones
        // below overwrite them.
        inherit_from_base(*base, init, type, result);
    }

    if (init.protocol) {
        std::string_view protocol = *init.protocol;
        // A single trailing colon is dropped, so "https:" and "https" give the same protocol.
        if (!protocol.empty() && protocol.back() == ':') protocol.remove_suffix(1);
        auto processed = process(protocol, type, canonicalize_protocol);
        if (!processed) return Failure{processed.error()};
        result.protocol = std::move(*processed);
    }
    if (init.username) {
        auto processed = process(*init.username, type, canonicalize_username);
        if (!processed) return Failure{processed.error()};
        result.username = std::move(*processed);
    }
    if (init.password) {
        auto processed = process(*init.password, type, canonicalize_password);
        if (!processed) return Failure{processed.error()};
        result.password = std::move(*processed);
    }
    if (init.hostname) {
        auto processed = process(*init.hostname, type, canonicalize_hostname);
        if (!processed) return Failure{processed.error()};
        result.hostname = std::move(*processed);
    }
    // The protocol after base inheritance and the init's own value is taken here, because port and
    // pathname canonicalisation below depend on it.
    const std::string protocol = result.protocol.value_or("");
    if (init.port) {
        if (type == InitType::Pattern) {
            result.port = *init.port;
        } else {
            auto processed = canonicalize_port(*init.port, protocol);
            if (!processed) return Failure{processed.error()};
            result.port = std::move(*processed);
        }
    }
    if (init.pathname) {
        std::string pathname = *init.pathname;
        // A relative pathname keeps the base path up to and including its last slash, so base
        // "/a/b" with "c" gives "/a/c". Bases with an opaque path are not joined.
        if (base && !base->has_opaque_path() && !is_absolute_pathname(pathname, type)) {
            const std::string base_path = from_base(base->pathname(), type);
            const std::size_t slash = base_path.rfind('/');
            if (slash != std::string::npos) pathname = base_path.substr(0, slash + 1) + pathname;
        }
        if (type == InitType::Pattern) {
            result.pathname = std::move(pathname);
        } else {
            // An empty or special protocol gets hierarchical path canonicalisation, and any other
            // protocol gets opaque-path canonicalisation.
            auto processed = protocol.empty() || is_special_scheme(protocol)
                                 ? canonicalize_pathname(pathname)
                                 : canonicalize_opaque_pathname(pathname);
            if (!processed) return Failure{processed.error()};
            result.pathname = std::move(*processed);
        }
    }
    if (init.search) {
        // One leading "?" is stripped, so "?q=1" and "q=1" are the same search. The hash below
        // strips "#" the same way.
        auto processed = process(strip_prefix(*init.search, '?'), type, canonicalize_search);
        if (!processed) return Failure{processed.error()};
        result.search = std::move(*processed);
    }
    if (init.hash) {
        auto processed = process(strip_prefix(*init.hash, '#'), type, canonicalize_hash);
        if (!processed) return Failure{processed.error()};
        result.hash = std::move(*processed);
    }
    return result;
}

}  // namespace common::url_pattern
