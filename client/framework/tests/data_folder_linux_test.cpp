// The data folder that the framework derives from the identifier, with the user's data home
// redirected into a temporary folder.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "context/build_settings.h"
#include "context/context_constants.h"
#include "framework/app.h"
#include "recording_host.h"

namespace framework {
namespace {

namespace fs = std::filesystem;

class DerivedDataFolderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        data_home_ =
            fs::temp_directory_path() / ("framework-data-home-" + std::to_string(::getpid()));
        fs::remove_all(data_home_);
        ::setenv("XDG_DATA_HOME", data_home_.c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("XDG_DATA_HOME");
        fs::remove_all(data_home_);
    }

    common::Result<void> run_once() {
        auto built = context::context_creation_thread_body();
        EXPECT_TRUE(built);
        Builder builder;
        builder.on_window_event([this](const Window&, const WindowEvent& event) {
            if (std::holds_alternative<window_event::WebviewCreated>(event)) host_.destroy(0);
        });
        auto app = std::move(builder).build(std::move(*built), host_);
        return app->run();
    }

    fs::path data_home_;
    fakes::RecordingHost host_;
};

TEST_F(DerivedDataFolderTest, IsTheIdentifierUnderTheDataHomeCreatedWithItsParents) {
    ASSERT_TRUE(run_once());
    ASSERT_EQ(host_.opened.size(), 1u);
    EXPECT_EQ(host_.opened[0].options.data_folder, data_home_ / context::kAppIdentifier);
    EXPECT_TRUE(fs::is_directory(data_home_ / context::kAppIdentifier));
}

TEST_F(DerivedDataFolderTest, AFolderThatCannotBeCreatedFailsTheWindow) {
    std::ofstream(data_home_.string()) << "a file where the folder should be";
    auto ran = run_once();
    ASSERT_FALSE(ran);
    EXPECT_EQ(ran.error().message.rfind("window main: ", 0), 0u) << ran.error().message;
    EXPECT_TRUE(host_.opened.empty());
}

}  // namespace
}  // namespace framework
