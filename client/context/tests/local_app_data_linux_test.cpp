#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "context/data_folder.h"

namespace {

// Sets or clears an environment variable for one test and restores it afterwards.
class ScopedEnvironment {
  public:
    ScopedEnvironment(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnvironment() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(LocalAppDataFolder, FollowsTheXdgDataHomeRule) {
    struct Case {
        const char* data_home;
        const char* home;
        std::optional<std::filesystem::path> expected;
    };
    const Case cases[] = {
        {"/tmp/data-home", "/home/user", "/tmp/data-home"},
        {nullptr, "/home/user", "/home/user/.local/share"},
        {"", "/home/user", "/home/user/.local/share"},
        {"relative/data", "/home/user", "/home/user/.local/share"},
        {nullptr, nullptr, std::nullopt},
        {nullptr, "relative-home", std::nullopt},
    };
    for (const auto& c : cases) {
        ScopedEnvironment data_home("XDG_DATA_HOME", c.data_home);
        ScopedEnvironment home("HOME", c.home);
        EXPECT_EQ(context::local_app_data_folder(), c.expected)
            << (c.data_home ? c.data_home : "(unset)") << " " << (c.home ? c.home : "(unset)");
    }
}

}  // namespace
