#pragma once
// WHATWG URL Standard: the basic URL parser, serialization, origins and host kinds.
// A Url is a plain value; every function here is safe to call from any thread.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace common {

enum class HostKind { Domain, Ipv4, Ipv6, Opaque, Empty };

// A parsed host. Domains and opaque hosts compare as text, IPv4 and IPv6 addresses as numbers;
// hosts of different kinds are never equal.
struct Host {
    HostKind kind = HostKind::Empty;
    std::string text;                     // Domain, Opaque
    std::uint32_t ipv4 = 0;               // Ipv4
    std::array<std::uint16_t, 8> ipv6{};  // Ipv6

    std::string serialize() const;  // IPv6 in brackets, as in an href
    bool operator==(const Host& other) const;
};

// The states of the basic URL parser that a state override may name.
enum class UrlParserState {
    SchemeStart,
    Host,
    Hostname,
    Port,
    PathStart,
    Query,
    Fragment,
    OpaquePath,
};

// A URL record. A default-constructed Url is the standard's "new URL record": empty scheme,
// no host, an empty path list.
class Url {
  public:
    // The basic URL parser without a state override: `input` against an optional base.
    static Result<Url> parse(std::string_view input, const Url* base = nullptr);

    // The basic URL parser with a state override, changing this URL in place (the standard's
    // setters and URL Pattern's canonicalisation use it). Fails where the standard returns
    // failure, keeping what the parser changed before; returns normally where it returns
    // early. The OpaquePath override gives a URL without one an empty opaque path first.
    Result<void> parse_with_state_override(std::string_view input, UrlParserState state);

    // The URL record's username and password setters: the value percent-encoded with the
    // userinfo set, stored without the API setters' "cannot have a username" check.
    void set_username(std::string_view value);
    void set_password(std::string_view value);

    // Stores the scheme as given, without the protocol setter's checks. URL Pattern builds
    // its dummy URLs this way so that default ports are recognised.
    void set_scheme(std::string_view scheme);

    std::string href() const;

    // The URL API's getters, exactly as the standard serializes them.
    std::string protocol() const;  // scheme followed by ":"
    const std::string& scheme() const { return scheme_; }
    const std::string& username() const { return username_; }
    const std::string& password() const { return password_; }
    std::string host_text() const;  // the "host" getter: hostname plus ":" port when set
    std::string hostname() const;
    std::string port_text() const;  // "" when no port
    std::string pathname() const;   // the URL path serializer
    std::string search() const;     // "" or "?" + query (empty query gives "")
    std::string hash() const;       // "" or "#" + fragment (empty fragment gives "")

    const std::optional<Host>& host() const { return host_; }
    std::optional<std::uint16_t> port() const { return port_; }
    const std::optional<std::string>& query() const { return query_; }
    const std::optional<std::string>& fragment() const { return fragment_; }

    bool is_special() const;
    bool has_opaque_path() const { return opaque_path_.has_value(); }

    // The ASCII serialization of the origin ("null" for an opaque origin).
    std::string origin() const;

  private:
    friend class UrlParser;

    bool includes_credentials() const { return !username_.empty() || !password_.empty(); }

    std::string scheme_;
    std::string username_;
    std::string password_;
    std::optional<Host> host_;
    std::optional<std::uint16_t> port_;
    std::vector<std::string> path_;
    std::optional<std::string> opaque_path_;
    std::optional<std::string> query_;
    std::optional<std::string> fragment_;
};

// The default port of a special scheme ("http" 80, "https" 443, "ws" 80, "wss" 443, "ftp" 21).
std::optional<std::uint16_t> default_port(std::string_view scheme);
bool is_special_scheme(std::string_view scheme);

// Domain to ASCII through IDNA (UTS #46, non-transitional, as the URL Standard calls it).
// ICU on Linux, the system's IDNA call on Windows.
Result<std::string> domain_to_ascii(std::string_view domain, bool be_strict = false);

}  // namespace common
