#include <gtest/gtest.h>

#include "context/data_folder.h"

namespace {

TEST(LocalAppDataFolder, IsTheKnownFolder) {
    const auto folder = context::local_app_data_folder();
    ASSERT_TRUE(folder);
    EXPECT_TRUE(folder->is_absolute());
    EXPECT_TRUE(std::filesystem::is_directory(*folder));
    EXPECT_EQ(folder->filename(), "Local");
}

}  // namespace
