// Hostile input: the parsers must return a value or an error for anything, never crash or
// read out of bounds. The sanitizer build is what proves the second half.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "common/url.h"

namespace common {
namespace {

constexpr UrlParserState kOverrides[] = {
    UrlParserState::SchemeStart, UrlParserState::Host,       UrlParserState::Hostname,
    UrlParserState::Port,        UrlParserState::PathStart,  UrlParserState::Query,
    UrlParserState::Fragment,    UrlParserState::OpaquePath,
};

// Parsing a URL's own serialization must give it back unchanged.
void expect_stable(const std::string& input, const Url* base = nullptr) {
    Result<Url> url = Url::parse(input, base);
    if (!url) {
        EXPECT_FALSE(url.error().message.empty()) << input;
        return;
    }
    Result<Url> again = Url::parse(url->href());
    ASSERT_TRUE(again) << "input " << input << " gave " << url->href();
    EXPECT_EQ(again->href(), url->href()) << input;
}

TEST(UrlHostileInput, EveryByteInEveryPosition) {
    const Url base = *Url::parse("https://base.example/dir/file?q#f");
    for (int value = 0; value < 256; ++value) {
        const std::string byte(1, static_cast<char>(value));
        for (const std::string& input : {
                 byte,
                 "http://h/" + byte,
                 "http://" + byte + "/",
                 "http://a" + byte + "b/",
                 "http://[::1" + byte + "]/",
                 "http://1.2.3." + byte + "/",
                 "foo://" + byte + "/",
                 "foo:" + byte,
                 "http://h:" + byte + "/",
                 "http://u" + byte + "@h/",
                 "http://h/?" + byte,
                 "http://h/#" + byte,
                 "file://" + byte + "/",
                 "file:///" + byte + ":/",
             }) {
            expect_stable(input);
            expect_stable(input, &base);
            for (const UrlParserState state : kOverrides) {
                Url url = base;
                (void)url.parse_with_state_override(input, state);
                (void)url.href();
            }
        }
    }
}

TEST(UrlHostileInput, LonePercentSigns) {
    for (const char* input :
         {"%", "http://%/", "http://a%/", "http://%4/", "http://h/%", "http://h/%%", "http://h/?%",
          "http://h/#%", "foo://%/", "http://u%@h/", "http://h/%2", "http://%25/", "http://%zz/"}) {
        expect_stable(input);
    }
    EXPECT_EQ(Url::parse("http://h/%")->pathname(), "/%");
    EXPECT_EQ(Url::parse("foo://a%/")->hostname(), "a%");
    EXPECT_FALSE(Url::parse("http://a%/"));
}

TEST(UrlHostileInput, HugeNumbers) {
    const std::string many_nines(10000, '9');
    EXPECT_FALSE(Url::parse("http://h:" + many_nines + "/"));
    EXPECT_FALSE(Url::parse("http://h:4294967296/"));
    EXPECT_FALSE(Url::parse("http://h:18446744073709551617/"));
    EXPECT_EQ(Url::parse("http://h:65535/")->port(), 65535);
    EXPECT_EQ(Url::parse("http://h:" + std::string(10000, '0') + "8/")->port(), 8);
    EXPECT_FALSE(Url::parse("http://" + many_nines + "/"));
    EXPECT_FALSE(Url::parse("http://0x" + std::string(10000, 'f') + "/"));
    EXPECT_FALSE(Url::parse("http://0" + std::string(10000, '7') + "/"));
    EXPECT_EQ(Url::parse("http://0x" + std::string(10000, '0') + "1/")->hostname(), "0.0.0.1");

    Url url = *Url::parse("http://h/");
    EXPECT_FALSE(url.parse_with_state_override(many_nines, UrlParserState::Port));
    EXPECT_EQ(url.port(), std::nullopt);
}

TEST(UrlHostileInput, LongInputs) {
    const std::size_t megabyte = 1 << 20;
    const Url base = *Url::parse("https://h/a/b/c");

    EXPECT_EQ(Url::parse("https://h/" + std::string(megabyte, 'a'))->pathname().size(),
              megabyte + 1);
    EXPECT_EQ(Url::parse("https://" + std::string(megabyte, 'a') + "/")->hostname().size(),
              megabyte);
    EXPECT_EQ(Url::parse("https://h/?" + std::string(megabyte, ' ') + "x")->search().size(),
              3 * megabyte + 2);

    std::string dots;
    for (int i = 0; i < 100000; ++i) dots += "../";
    EXPECT_EQ(Url::parse(dots + "x", &base)->href(), "https://h/x");

    std::string slashes(megabyte, '/');
    EXPECT_EQ(Url::parse("https:" + slashes + "h/")->href(), "https://h/");
    EXPECT_FALSE(Url::parse("http://[" + std::string(megabyte, ':') + "]/"));
    EXPECT_FALSE(Url::parse("http://" + std::string(megabyte, '[') + "/"));
    EXPECT_FALSE(Url::parse("http://" + std::string(megabyte, '@') + "/"));
    EXPECT_TRUE(Url::parse(std::string(megabyte, ' ') + "https://h/" + std::string(megabyte, ' ')));
    EXPECT_TRUE(Url::parse("https://h/" + std::string(megabyte, '\t')));
}

// Short random strings over the code points the parser treats specially find paths that the
// tables above miss. The seed is fixed so that a failure can be reproduced.
TEST(UrlHostileInput, RandomInputsParseOrFailAndStayStable) {
    const std::string alphabet = "/\\:@[]?#%.0x19aAfF- \t\x01\x7F\xC3\xA9\xFF|+";
    const std::string prefixes[] = {"", "http://", "https:", "file:", "foo:", "foo://", "//"};
    const Url base = *Url::parse("https://base.example/dir/file?q#f");
    const Url file_base = *Url::parse("file:///C:/dir/file");
    std::mt19937 random(20261215);
    for (int i = 0; i < 20000; ++i) {
        std::string input = prefixes[random() % std::size(prefixes)];
        const std::size_t length = random() % 24;
        for (std::size_t j = 0; j < length; ++j) input += alphabet[random() % alphabet.size()];
        expect_stable(input);
        expect_stable(input, &base);
        expect_stable(input, &file_base);
    }
}

}  // namespace
}  // namespace common
