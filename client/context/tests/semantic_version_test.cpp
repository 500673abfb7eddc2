#include "context/semantic_version.h"

#include <gtest/gtest.h>

namespace {

using context::SemanticVersion;

TEST(SemanticVersion, ParsesAndWritesBack) {
    const std::pair<std::string_view, SemanticVersion> cases[] = {
        {"3.1.2", {3, 1, 2, "", ""}},
        {"0.0.0", {0, 0, 0, "", ""}},
        {"10.20.30-rc.1", {10, 20, 30, "rc.1", ""}},
        {"1.0.0-alpha-1.0+build.5", {1, 0, 0, "alpha-1.0", "build.5"}},
        {"1.0.0+001", {1, 0, 0, "", "001"}},
        {"18446744073709551615.0.0", {18446744073709551615u, 0, 0, "", ""}},
    };
    for (const auto& [text, expected] : cases) {
        const auto parsed = SemanticVersion::parse(text);
        ASSERT_TRUE(parsed) << text << ": " << parsed.error().message;
        EXPECT_EQ(*parsed, expected) << text;
        EXPECT_EQ(parsed->to_string(), text);
    }
}

TEST(SemanticVersion, RefusesMalformedText) {
    for (std::string_view text : {"", "3", "3.1", "3.1.2.4", "03.1.2", "3.01.2", "3.1.x", "3..2",
                                  "3.1.2-", "3.1.2+", "3.1.2-01", "3.1.2-a..b", "3.1.2-a_b",
                                  " 3.1.2", "3.1.2 ", "-1.0.0", "18446744073709551616.0.0"}) {
        const auto parsed = SemanticVersion::parse(text);
        EXPECT_FALSE(parsed) << '"' << text << '"';
    }
}

TEST(SemanticVersion, ErrorNamesTheText) {
    const auto parsed = SemanticVersion::parse("3.1");
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error().message,
              "invalid semantic version \"3.1\": expected major.minor.patch");
}

}  // namespace
