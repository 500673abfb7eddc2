#include "common/url.h"

#include <gtest/gtest.h>

namespace common {
namespace {

Url parsed(std::string_view input, const Url* base = nullptr) {
    Result<Url> url = Url::parse(input, base);
    EXPECT_TRUE(url) << input << ": " << (url ? "" : url.error().message);
    return url ? *url : Url{};
}

TEST(Url, ResolvesThePageAddressAgainstTheFrontEnd) {
    const Url base = parsed("https://hub.example.net/app");
    EXPECT_EQ(parsed("./index.html", &base).href(), "https://hub.example.net/index.html");
}

TEST(Url, GettersSerializeEachComponent) {
    const Url url = parsed("HTTPS://user:pa%20ss@Hub.Example.NET:8443/a/./b/../c?x=1 2#frag ment");
    EXPECT_EQ(url.href(), "https://user:pa%20ss@hub.example.net:8443/a/c?x=1%202#frag%20ment");
    EXPECT_EQ(url.protocol(), "https:");
    EXPECT_EQ(url.username(), "user");
    EXPECT_EQ(url.password(), "pa%20ss");
    EXPECT_EQ(url.host_text(), "hub.example.net:8443");
    EXPECT_EQ(url.hostname(), "hub.example.net");
    EXPECT_EQ(url.port_text(), "8443");
    EXPECT_EQ(url.pathname(), "/a/c");
    EXPECT_EQ(url.search(), "?x=1%202");
    EXPECT_EQ(url.hash(), "#frag%20ment");
    EXPECT_EQ(url.origin(), "https://hub.example.net:8443");
}

TEST(Url, EmptyQueryAndFragmentHaveEmptyGettersButStayInTheHref) {
    const Url url = parsed("https://h/p?#");
    EXPECT_EQ(url.search(), "");
    EXPECT_EQ(url.hash(), "");
    EXPECT_EQ(url.query(), "");
    EXPECT_EQ(url.href(), "https://h/p?#");
}

TEST(Url, DropsDefaultPorts) {
    struct Case {
        const char* input;
        const char* href;
        const char* port;
    };
    for (const Case& c : {
             Case{"https://h:443/", "https://h/", ""},
             Case{"http://h:80/", "http://h/", ""},
             Case{"ws://h:80/", "ws://h/", ""},
             Case{"wss://h:443/", "wss://h/", ""},
             Case{"ftp://h:21/", "ftp://h/", ""},
             Case{"https://h:0443/", "https://h/", ""},
             Case{"https://h:80/", "https://h:80/", "80"},
             Case{"http://h:443/", "http://h:443/", "443"},
             Case{"foo://h:80/", "foo://h:80/", "80"},
             Case{"https://h:/", "https://h/", ""},
         }) {
        const Url url = parsed(c.input);
        EXPECT_EQ(url.href(), c.href) << c.input;
        EXPECT_EQ(url.port_text(), c.port) << c.input;
        EXPECT_EQ(url.port().has_value(), *c.port != '\0') << c.input;
    }
    EXPECT_EQ(default_port("https"), 443);
    EXPECT_EQ(default_port("file"), std::nullopt);
    EXPECT_EQ(default_port("gopher"), std::nullopt);
    EXPECT_TRUE(is_special_scheme("file"));
    EXPECT_FALSE(is_special_scheme("HTTP"));
}

TEST(Url, ResolvesRelativeReferences) {
    const Url base = parsed("https://a.example/b/c/d;p?q#f");
    struct Case {
        const char* input;
        const char* href;
    };
    for (const Case& c : {
             Case{"g", "https://a.example/b/c/g"},
             Case{"./g/", "https://a.example/b/c/g/"},
             Case{"../g", "https://a.example/b/g"},
             Case{"../../../../g", "https://a.example/g"},
             Case{"/g", "https://a.example/g"},
             Case{"\\g", "https://a.example/g"},
             Case{"//other.example/x", "https://other.example/x"},
             Case{"?y", "https://a.example/b/c/d;p?y"},
             Case{"#s", "https://a.example/b/c/d;p?q#s"},
             Case{"", "https://a.example/b/c/d;p?q"},
             Case{".", "https://a.example/b/c/"},
             Case{"%2e%2E/g", "https://a.example/b/g"},
             Case{"http:g", "http://g/"},
             Case{"https:g", "https://a.example/b/c/g"},
             Case{"mailto:x@y", "mailto:x@y"},
             Case{"  \t g\n  ", "https://a.example/b/c/g"},
         }) {
        EXPECT_EQ(parsed(c.input, &base).href(), c.href) << c.input;
    }
}

TEST(Url, ParsesOpaquePathsAndFileUrls) {
    EXPECT_EQ(parsed("data:text/plain,a b").pathname(), "text/plain,a b");
    EXPECT_TRUE(parsed("mailto:x").has_opaque_path());
    EXPECT_EQ(parsed("file:///C|/x").href(), "file:///C:/x");
    EXPECT_EQ(parsed("file://localhost/x").href(), "file:///x");
    const Url base = parsed("file:///C:/a/b");
    EXPECT_EQ(parsed("../../..", &base).href(), "file:///C:/");
    EXPECT_EQ(parsed("web+demo:/.//not-a-host/").href(), "web+demo:/.//not-a-host/");
    EXPECT_EQ(parsed("web+demo:/.//not-a-host/").pathname(), "//not-a-host/");
}

TEST(Url, RejectsMalformedInput) {
    const Url opaque_base = parsed("mailto:x");
    for (const char* input : {
             "",
             "no-scheme",
             "https://",
             "https://h:65536/",
             "https://h:1x/",
             "https://user@/",
             "http://[::1",
             "https://a b/",
             "https://a%00b/",
             "http://1.2.3.4.5/",
             "http://256.0.0.1/",
             "foo://a<b/",
         }) {
        EXPECT_FALSE(Url::parse(input)) << input;
    }
    EXPECT_FALSE(Url::parse("relative", &opaque_base));
    EXPECT_EQ(parsed("#x", &opaque_base).href(), "mailto:x#x");
    EXPECT_FALSE(Url::parse("https://h:65536/").error().message.empty());
}

TEST(Url, Origins) {
    struct Case {
        const char* input;
        const char* origin;
    };
    for (const Case& c : {
             Case{"https://h:8443/x", "https://h:8443"},
             Case{"https://h:443/x", "https://h"},
             Case{"http://[::1]/", "http://[::1]"},
             Case{"ftp://h/", "ftp://h"},
             Case{"file:///x", "null"},
             Case{"data:x", "null"},
             Case{"foo://h/", "null"},
             Case{"blob:https://h/uuid", "https://h"},
             Case{"blob:ftp://h/uuid", "null"},
             Case{"blob:nonsense", "null"},
         }) {
        EXPECT_EQ(parsed(c.input).origin(), c.origin) << c.input;
    }
}

TEST(UrlStateOverride, PortFollowsTheSetterRules) {
    Url url = parsed("https://h:8080/");
    EXPECT_TRUE(url.parse_with_state_override("8443abc", UrlParserState::Port));
    EXPECT_EQ(url.port_text(), "8443");
    EXPECT_TRUE(url.parse_with_state_override("443", UrlParserState::Port));
    EXPECT_EQ(url.port(), std::nullopt);
    EXPECT_FALSE(url.parse_with_state_override("abc", UrlParserState::Port));
    EXPECT_FALSE(url.parse_with_state_override("65536", UrlParserState::Port));

    Url dummy;
    dummy.set_scheme("http");
    EXPECT_TRUE(dummy.parse_with_state_override("80", UrlParserState::Port));
    EXPECT_EQ(dummy.port(), std::nullopt);
}

TEST(UrlStateOverride, SchemeCannotCrossBetweenSpecialAndOther) {
    Url url = parsed("https://h:80/");
    EXPECT_TRUE(url.parse_with_state_override("http:", UrlParserState::SchemeStart));
    EXPECT_EQ(url.href(), "http://h/");
    EXPECT_TRUE(url.parse_with_state_override("foo:", UrlParserState::SchemeStart));
    EXPECT_EQ(url.scheme(), "http");
    EXPECT_FALSE(url.parse_with_state_override("1http:", UrlParserState::SchemeStart));
}

TEST(UrlStateOverride, HostAndHostname) {
    Url url = parsed("https://h/p");
    EXPECT_TRUE(url.parse_with_state_override("Other.Example:8080", UrlParserState::Host));
    EXPECT_EQ(url.href(), "https://other.example:8080/p");
    EXPECT_FALSE(url.parse_with_state_override("x:1", UrlParserState::Hostname));
    EXPECT_TRUE(url.parse_with_state_override("[::1]/ignored", UrlParserState::Hostname));
    EXPECT_EQ(url.host_text(), "[::1]:8080");
    EXPECT_FALSE(url.parse_with_state_override("", UrlParserState::Hostname));
}

TEST(UrlStateOverride, PathQueryFragmentAndOpaquePath) {
    Url url;
    EXPECT_TRUE(url.parse_with_state_override("/a b/../c", UrlParserState::PathStart));
    EXPECT_EQ(url.pathname(), "/c");

    Url query;
    EXPECT_TRUE(query.parse_with_state_override("a b#c", UrlParserState::Query));
    EXPECT_EQ(query.query(), "a%20b%23c");

    Url fragment;
    EXPECT_TRUE(fragment.parse_with_state_override("a b#c", UrlParserState::Fragment));
    EXPECT_EQ(fragment.fragment(), "a%20b#c");

    Url opaque;
    EXPECT_TRUE(opaque.parse_with_state_override("x\x01y", UrlParserState::OpaquePath));
    EXPECT_TRUE(opaque.has_opaque_path());
    EXPECT_EQ(opaque.pathname(), "x%01y");
}

TEST(Url, CredentialSettersEncodeWithTheUserinfoSet) {
    Url url = parsed("https://h/");
    url.set_username("a@b:c");
    url.set_password("p/w é");
    EXPECT_EQ(url.href(), "https://a%40b%3Ac:p%2Fw%20%C3%A9@h/");
}

}  // namespace
}  // namespace common
