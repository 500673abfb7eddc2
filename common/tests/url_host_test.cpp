#include <gtest/gtest.h>

#include "common/url.h"

namespace common {
namespace {

Host host_of(const std::string& input) {
    Result<Url> url = Url::parse(input);
    EXPECT_TRUE(url) << input << ": " << (url ? "" : url.error().message);
    return url && url->host() ? *url->host() : Host{};
}

TEST(UrlHost, KindsOfHosts) {
    struct Case {
        const char* input;
        HostKind kind;
        const char* serialized;
    };
    for (const Case& c : {
             Case{"http://Example.COM./", HostKind::Domain, "example.com."},
             Case{"http://127.0.0.1/", HostKind::Ipv4, "127.0.0.1"},
             Case{"http://[::1]/", HostKind::Ipv6, "[::1]"},
             Case{"foo://Opaque.Host/", HostKind::Opaque, "Opaque.Host"},
             Case{"foo://a%zz/", HostKind::Opaque, "a%zz"},
             Case{"foo://\xC3\xA9/", HostKind::Opaque, "%C3%A9"},
             Case{"foo:///path", HostKind::Empty, ""},
             Case{"file:///C:/", HostKind::Empty, ""},
         }) {
        const Host host = host_of(c.input);
        EXPECT_EQ(host.kind, c.kind) << c.input;
        EXPECT_EQ(host.serialize(), c.serialized) << c.input;
    }
    EXPECT_FALSE(Url::parse("foo:x")->host().has_value());
}

TEST(UrlHost, ComparesByKind) {
    EXPECT_EQ(host_of("http://[::1]/"), host_of("http://[0:0::1]/"));
    EXPECT_EQ(host_of("http://[::1]/"), host_of("http://[0:0:0:0:0:0:0:1]/"));
    EXPECT_EQ(host_of("http://127.0.0.1/"), host_of("http://0x7f.1/"));
    EXPECT_EQ(host_of("http://127.0.0.1/"), host_of("http://2130706433/"));
    EXPECT_EQ(host_of("http://EXAMPLE.com/"), host_of("http://example.com/"));
    EXPECT_NE(host_of("http://example.com/"), host_of("http://example.org/"));
    EXPECT_NE(host_of("http://[::1]/"), host_of("http://[::2]/"));
    // Same text, different kinds.
    EXPECT_NE(host_of("http://example.com/"), host_of("foo://example.com/"));
    EXPECT_NE(host_of("http://0.0.0.1/"), host_of("http://[::1]/"));
    EXPECT_EQ(Host{}, Host{});
}

TEST(UrlHost, Ipv4Forms) {
    struct Case {
        const char* host;
        const char* address;  // nullptr: the URL fails
    };
    for (const Case& c : {
             Case{"192.168.0.1", "192.168.0.1"},
             Case{"0300.0250.0.1", "192.168.0.1"},
             Case{"0xc0.0xA8.0.0x1", "192.168.0.1"},
             Case{"3232235521", "192.168.0.1"},
             Case{"0xc0a80001", "192.168.0.1"},
             Case{"192.168.1", "192.168.0.1"},
             Case{"192.11010049", "192.168.0.1"},
             Case{"1.2.3.4.", "1.2.3.4"},
             Case{"0x", "0.0.0.0"},
             Case{"4294967295", "255.255.255.255"},
             Case{"4294967296", nullptr},
             Case{"0x100000000", nullptr},
             Case{"256.0.0.1", nullptr},
             Case{"1.2.3.4.5", nullptr},
             Case{"1.2.3.09", nullptr},
             Case{"1.2.3.0x", "1.2.3.0"},
             Case{"1..2", nullptr},
             Case{"example.1", nullptr},
             Case{"1.example", "1.example"},
             Case{"99999999999999999999999999999", nullptr},
         }) {
        Result<Url> url = Url::parse(std::string("http://") + c.host + "/");
        if (c.address == nullptr) {
            EXPECT_FALSE(url) << c.host;
        } else {
            ASSERT_TRUE(url) << c.host;
            EXPECT_EQ(url->hostname(), c.address) << c.host;
        }
    }
}

TEST(UrlHost, Ipv6Forms) {
    struct Case {
        const char* host;
        const char* serialized;  // nullptr: the URL fails
    };
    for (const Case& c : {
             Case{"[1:2:3:4:5:6:7:8]", "[1:2:3:4:5:6:7:8]"},
             Case{"[::]", "[::]"},
             Case{"[1::]", "[1::]"},
             Case{"[0001:0DB8::]", "[1:db8::]"},
             Case{"[1:0:0:2:0:0:0:3]", "[1:0:0:2::3]"},
             Case{"[1:0:0:2:3:0:0:4]", "[1::2:3:0:0:4]"},
             Case{"[1:0:2:3:4:5:6:7]", "[1:0:2:3:4:5:6:7]"},
             Case{"[::ffff:1.2.3.4]", "[::ffff:102:304]"},
             Case{"[1:2:3:4:5:6:1.2.3.4]", "[1:2:3:4:5:6:102:304]"},
             Case{"[1:2:3:4:5:6:7:8:9]", nullptr},
             Case{"[1::2::3]", nullptr},
             Case{"[:1]", nullptr},
             Case{"[1:]", nullptr},
             Case{"[1:2:3:4:5:6:7]", nullptr},
             Case{"[12345::]", nullptr},
             Case{"[::1.2.3]", nullptr},
             Case{"[::1.2.3.256]", nullptr},
             Case{"[::1.2.3.4.5]", nullptr},
             Case{"[::01.2.3.4]", nullptr},
             Case{"[1:2:3:4:5:6:7:1.2.3.4]", nullptr},
             Case{"[::1%25eth0]", nullptr},
             Case{"[]", nullptr},
             Case{"[", nullptr},
         }) {
        Result<Url> url = Url::parse(std::string("http://") + c.host + "/");
        if (c.serialized == nullptr) {
            EXPECT_FALSE(url) << c.host;
        } else {
            ASSERT_TRUE(url) << c.host;
            EXPECT_EQ(url->hostname(), c.serialized) << c.host;
        }
    }
}

TEST(UrlHost, DomainsGoThroughIdna) {
    EXPECT_EQ(host_of("http://B\xC3\x9C"
                      "CHER.de/")
                  .text,
              "xn--bcher-kva.de");
    EXPECT_EQ(host_of("https://%62%C3%BCcher.de/").text, "xn--bcher-kva.de");
    EXPECT_EQ(host_of("https://xn--bcher-kva.de/").text, "xn--bcher-kva.de");
    EXPECT_EQ(host_of("https://a_b.example/").text, "a_b.example");
    EXPECT_EQ(host_of("https://XN--a.example/").text, "xn--a.example");
    EXPECT_FALSE(Url::parse("https://\xEF\xBF\xBD/"));
    EXPECT_FALSE(Url::parse("https://a<b/"));
    EXPECT_FALSE(Url::parse("https://%25/"));
    EXPECT_FALSE(Url::parse("https://a%2fb/"));
}

TEST(DomainToAscii, StrictModeAppliesStd3Rules) {
    EXPECT_EQ(*domain_to_ascii("Example.COM"), "example.com");
    EXPECT_EQ(*domain_to_ascii("a_b.example"), "a_b.example");
    EXPECT_FALSE(domain_to_ascii("a_b.example", true));
    EXPECT_FALSE(domain_to_ascii(""));
}

}  // namespace
}  // namespace common
