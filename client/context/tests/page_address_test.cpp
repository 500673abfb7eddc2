#include "context/page_address.h"

#include <gtest/gtest.h>

#include "context/context_constants.h"

namespace {

TEST(PageAddress, IndexHtmlOpensTheBaseAnythingElseIsResolved) {
    const std::string origin = "https://" + std::string(context::kFrontendHost);
    const auto base = common::Url::parse(context::kFrontendUrlText);
    ASSERT_TRUE(base);
    const std::pair<std::string_view, std::string> cases[] = {
        {"index.html", origin + "/app"},
        {"./index.html", origin + "/index.html"},
        {"/index.html", origin + "/index.html"},
        {"Index.html", origin + "/Index.html"},
        {"index.htm", origin + "/index.htm"},
        {"other/page?x=1#top", origin + "/other/page?x=1#top"},
        {"https://elsewhere.example/", "https://elsewhere.example/"},
    };
    for (const auto& [path, expected] : cases) {
        const auto address = context::page_address(*base, path);
        ASSERT_TRUE(address) << path << ": " << address.error().message;
        EXPECT_EQ(address->href(), expected) << path;
    }
}

TEST(PageAddress, APathThatDoesNotResolveIsAnError) {
    const auto base = common::Url::parse(context::kFrontendUrlText);
    ASSERT_TRUE(base);
    EXPECT_FALSE(context::page_address(*base, "https://[broken/"));
}

}  // namespace
