#include "context/application_context.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

context::ApplicationContext built() {
    auto result = context::context_creation_thread_body();
    EXPECT_TRUE(result) << result.error().message;
    return std::move(*result);
}

TEST(BuildContext, PackageDetails) {
    const auto record = built();
    const auto& package = record.packageDetails;
    EXPECT_EQ(package.name, "Tessovi's Hub");
    EXPECT_EQ(package.name, record.configuration.windowList.front().title);
    EXPECT_EQ(package.version, (context::SemanticVersion{3, 1, 2, "", ""}));
    EXPECT_EQ(package.version.to_string(), "3.1.2");
    EXPECT_EQ(package.authors, context::kAppAuthor);
    EXPECT_EQ(package.description, "Cliente Windows leve do Tessovi's Hub");
    EXPECT_EQ(package.buildName, "tessovis-hub");
}

TEST(BuildContext, IconAssetsAndAbsentMembers) {
    const auto record = built();
    EXPECT_EQ(record.defaultWindowIcon.width, 32u);
    EXPECT_EQ(record.defaultWindowIcon.height, 32u);
    // The record refers to the constant pixel block; it does not copy it.
    EXPECT_EQ(record.defaultWindowIcon.rgba.data(), context::defaultWindowIcon.data());
    EXPECT_EQ(record.defaultWindowIcon.rgba.size(), 4096u);
    EXPECT_FALSE(record.applicationIcon);
    EXPECT_FALSE(record.globalApiScripts);
    ASSERT_NE(record.assets, nullptr);
    EXPECT_FALSE(record.assets->find("index.html"));
    EXPECT_TRUE(record.assets->all_files().empty());
}

TEST(BuildContext, AuthorityHoldsTheTables) {
    const auto record = built();
    EXPECT_EQ(record.authority.manifests.size(), 10u);
    EXPECT_EQ(record.authority.grants.size(), 92u);
    EXPECT_TRUE(record.authority.denied.empty());
    EXPECT_FALSE(record.authority.appCommandsChecked);
    EXPECT_TRUE(
        record.authority.match_grants("plugin:app|version", "main", "main", context::Local{}));
}

TEST(BuildContext, TwoBuildsAgree) {
    const auto first = built();
    const auto second = built();
    EXPECT_EQ(first.configuration.frontendUrl.href(), second.configuration.frontendUrl.href());
    EXPECT_EQ(first.packageDetails.version, second.packageDetails.version);
    ASSERT_EQ(first.authority.grants.size(), second.authority.grants.size());
    for (auto a = first.authority.grants.begin(), b = second.authority.grants.begin();
         a != first.authority.grants.end(); ++a, ++b) {
        EXPECT_EQ(a->first, b->first);
        EXPECT_EQ(a->second.size(), b->second.size());
    }
}

// Each constant that the build parses, broken in turn: the build on the context thread fails
// with an error naming it and hands over no record.
TEST(ContextCreationThread, AFailingConstantParseIsAFatalBuildError) {
    struct Case {
        context::ContextConstants constants;
        std::string_view mentions;
    };
    auto with = [](auto change) {
        context::ContextConstants constants = context::kShippedConstants;
        change(constants);
        return constants;
    };
    const Case cases[] = {
        {with([](auto& c) { c.developmentUrl = "http://[::1:5173/"; }), "developmentUrl"},
        {with([](auto& c) { c.frontendUrl = "https://exa mple.test/app"; }), "frontendUrl"},
        {with([](auto& c) { c.versionText = "3.1"; }), "semantic version"},
        {with([](auto& c) { c.windowLabelPattern = "[main"; }), "label pattern"},
        {with([](auto& c) { c.remotePattern = "https://(host/*"; }), "remote pattern"},
    };
    for (const auto& c : cases) {
        std::optional<common::Result<context::ApplicationContext>> outcome;
        std::thread context_thread(
            [&] { outcome.emplace(context::context_creation_thread_body(c.constants)); });
        context_thread.join();
        ASSERT_TRUE(outcome);
        ASSERT_FALSE(*outcome) << c.mentions;
        EXPECT_NE(outcome->error().message.find(c.mentions), std::string::npos)
            << outcome->error().message;
    }
}

}  // namespace
