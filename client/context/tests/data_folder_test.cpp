#include "context/data_folder.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

namespace fs = std::filesystem;

class WebviewDataFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() /
                ("context-data-folder-" +
                 std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    void TearDown() override { fs::remove_all(root_); }

    fs::path root_;
};

TEST_F(WebviewDataFolder, CreatesTheIdentifierFolderWithMissingParents) {
    const fs::path app_data = root_ / "missing" / "parents";
    const auto folder = context::webview_data_folder(app_data, "example.test.app");
    ASSERT_TRUE(folder) << folder.error().message;
    ASSERT_TRUE(*folder);
    EXPECT_EQ(**folder, app_data / "example.test.app");
    EXPECT_TRUE(fs::is_directory(**folder));
}

TEST_F(WebviewDataFolder, KeepsAnExistingFolderAndItsContents) {
    fs::create_directories(root_ / "example.test.app");
    std::ofstream(root_ / "example.test.app" / "Cookies") << "kept";
    const auto folder = context::webview_data_folder(root_, "example.test.app");
    ASSERT_TRUE(folder && *folder);
    EXPECT_TRUE(fs::exists(**folder / "Cookies"));
}

TEST_F(WebviewDataFolder, NoAppDataFolderMeansNoDataFolder) {
    const auto folder = context::webview_data_folder(std::nullopt, "example.test.app");
    ASSERT_TRUE(folder);
    EXPECT_FALSE(*folder);
}

TEST_F(WebviewDataFolder, AFolderThatCannotBeCreatedIsAnError) {
    std::ofstream(root_ / "a-file") << "not a folder";
    const auto folder = context::webview_data_folder(root_ / "a-file", "example.test.app");
    ASSERT_FALSE(folder);
    EXPECT_NE(folder.error().message.find("cannot create the web view data folder"),
              std::string::npos);
}

}  // namespace
