#include "common/url_pattern.h"

#include <gtest/gtest.h>

#include <random>

namespace common {
namespace {

// The grant table's adjustments: search and hash "*" when absent or empty, pathname "*"
// when absent, empty or "/".
UrlPattern compile_remote_pattern(std::string_view text) {
    auto init = parse_constructor_string(text);
    EXPECT_TRUE(init) << init.error().message;
    if (!init->search || init->search->empty()) init->search = "*";
    if (!init->hash || init->hash->empty()) init->hash = "*";
    if (!init->pathname || init->pathname->empty() || *init->pathname == "/") init->pathname = "*";
    auto pattern = UrlPattern::compile(*init);
    EXPECT_TRUE(pattern) << pattern.error().message;
    return std::move(*pattern);
}

TEST(UrlPattern, ConstructorStringSplitsComponents) {
    auto init = parse_constructor_string("https://hub.example.net/*");
    ASSERT_TRUE(init);
    UrlPatternInit expected;
    expected.protocol = "https";
    expected.hostname = "hub.example.net";
    expected.port = "";
    expected.pathname = "/*";
    EXPECT_EQ(*init, expected);

    init = parse_constructor_string("http{s}?://user\\:pass@*.example.com:8080/p/x?q=1#top");
    ASSERT_TRUE(init);
    EXPECT_EQ(init->protocol, "http{s}?");
    EXPECT_EQ(init->username, "user");
    EXPECT_EQ(init->password, "pass");
    EXPECT_EQ(init->hostname, "*.example.com");
    EXPECT_EQ(init->port, "8080");
    EXPECT_EQ(init->pathname, "/p/x");
    EXPECT_EQ(init->search, "q=1");
    EXPECT_EQ(init->hash, "top");
}

TEST(UrlPattern, RemoteGrantPatternMatchesTheFrontEndOriginOnly) {
    const UrlPattern pattern = compile_remote_pattern("https://hub.example.net/*");
    EXPECT_EQ(pattern.pathname(), "/*");
    EXPECT_EQ(pattern.search(), "*");
    EXPECT_EQ(pattern.hash(), "*");
    EXPECT_EQ(pattern.port(), "");

    struct Case {
        std::string_view address;
        bool matches;
    };
    const Case cases[] = {
        {"https://hub.example.net/", true},
        {"https://hub.example.net/app/index.html?x=1&y=%20#section", true},
        {"https://hub.example.net:443/app", true},
        {"https://HUB.example.net/app", true},
        // Credentials do not change the origin; username and password patterns are "*".
        {"https://user:secret@hub.example.net/app", true},
        {"http://hub.example.net/app", false},
        {"wss://hub.example.net/app", false},
        {"https://other.example.net/app", false},
        {"https://hub.example.net.evil.test/app", false},
        {"https://sub.hub.example.net/app", false},
        {"https://hub.example.net:8443/app", false},
        {"not a url", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pattern.test(c.address), c.matches) << c.address;
        if (auto url = Url::parse(c.address)) {
            EXPECT_EQ(pattern.test(*url), c.matches) << c.address;
        }
    }
}

TEST(UrlPattern, ExecReportsGroups) {
    auto pattern = UrlPattern::compile("https://:sub.example.com/items/:id(\\d+)/*");
    ASSERT_TRUE(pattern) << pattern.error().message;
    auto result = pattern->exec("https://api.example.com/items/42/rest/of/path");
    ASSERT_TRUE(result);
    using Groups = std::vector<std::pair<std::string, std::optional<std::string>>>;
    EXPECT_EQ(result->hostname.groups, (Groups{{"sub", "api"}}));
    EXPECT_EQ(result->pathname.groups, (Groups{{"id", "42"}, {"0", "rest/of/path"}}));
    EXPECT_FALSE(pattern->test("https://api.example.com/items/x/rest"));
    EXPECT_TRUE(pattern->has_regexp_groups());
}

TEST(UrlPattern, InitWithBaseUrlAndCaseOptions) {
    UrlPatternInit init;
    init.pathname = "/Foo/:bar";
    init.base_url = "https://example.com/ignored?q#h";
    auto pattern = UrlPattern::compile(init, UrlPatternCase::Insensitive);
    ASSERT_TRUE(pattern) << pattern.error().message;
    EXPECT_EQ(pattern->protocol(), "https");
    EXPECT_EQ(pattern->hostname(), "example.com");
    EXPECT_EQ(pattern->search(), "*");
    EXPECT_TRUE(pattern->test("https://example.com/foo/x"));
    EXPECT_FALSE(pattern->test("https://example.org/foo/x"));

    UrlPatternInit input;
    input.pathname = "/FOO/y";
    input.base_url = "https://example.com";
    EXPECT_TRUE(pattern->test(input));
}

TEST(UrlPattern, BadPatternsAreErrors) {
    for (std::string_view text :
         {"/relative/without/base", "https://example.com/:id/:id", "https://exa mple.com/",
          "https://example.com:99999/", "https://example.com/(\\m)", "https://example.com/((a))",
          "https://example.com/(a", "(caf\xC3\xA9)://foo", "https://example.com/{a", "\\"}) {
        EXPECT_FALSE(UrlPattern::compile(text)) << text;
    }
    EXPECT_FALSE(UrlPattern::compile("/foo", std::string_view("")));
    UrlPatternInit init;
    init.hostname = "bad hostname";
    EXPECT_FALSE(UrlPattern::compile(init));
}

TEST(UrlPattern, MegabyteAddressIsTestedWithoutCrashing) {
    const UrlPattern pattern = compile_remote_pattern("https://hub.example.net/*");
    const std::string long_path(1 << 20, 'a');
    EXPECT_TRUE(pattern.test("https://hub.example.net/" + long_path + "?" + long_path));
    EXPECT_FALSE(pattern.test("https://other.example.net/" + long_path));

    auto segments = UrlPattern::compile("https://hub.example.net/:a/:b*");
    ASSERT_TRUE(segments);
    std::string many_segments;
    for (int i = 0; i < 100000; ++i) many_segments += "/seg";
    EXPECT_TRUE(segments->test("https://hub.example.net" + many_segments));
}

TEST(UrlPattern, ArbitraryTextNeverCrashes) {
    // Pattern syntax, URL delimiters, escapes and a multi-byte character, in random order; the
    // sanitizer build turns any out-of-bounds read or overflow into a failure.
    const std::string_view pieces[] = {
        "*", "?", "+", ":", ":a", "(",  ")", "(?:", "{", "}", "\\", "/",        "#",        "@",
        "[", "]", ".", "-", "--", "&&", "^", "$",   "|", "a", "1",  "https://", "\xC3\xA9", "%"};
    std::mt19937 random(12345);
    std::uniform_int_distribution<std::size_t> piece(0, std::size(pieces) - 1);
    std::uniform_int_distribution<int> length(0, 12);
    for (int round = 0; round < 1000; ++round) {
        std::string text;
        for (int i = length(random); i > 0; --i) text += pieces[piece(random)];
        auto pattern = UrlPattern::compile(text, std::string_view("https://example.com/"));
        if (pattern) {
            (void)pattern->test("https://example.com/" + text);
            (void)pattern->exec(text, std::string_view("https://example.com/"));
        }
        (void)parse_constructor_string(text);
        UrlPatternInit init;
        init.pathname = text;
        init.hostname = text;
        (void)UrlPattern::compile(init);
    }
}

}  // namespace
}  // namespace common
