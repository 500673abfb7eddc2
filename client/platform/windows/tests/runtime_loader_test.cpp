#include "web_view/runtime_loader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace platform::webview2 {
namespace {

namespace fs = std::filesystem;

constexpr wchar_t kPerMachineKey[] =
    L"SOFTWARE\\WOW6432Node\\Microsoft\\EdgeUpdate\\Clients\\"
    L"{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
constexpr wchar_t kPerUserKey[] =
    L"Software\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

// A runtime on disk: `<folder>\EBWebView\x64\EmbeddedBrowserWebView.dll`.
fs::path place_client_library(const fs::path& folder) {
    auto library = folder / "EBWebView" / "x64" / "EmbeddedBrowserWebView.dll";
    fs::create_directories(library.parent_path());
    std::ofstream(library) << "not loaded by these tests";
    return library;
}

struct Registration {
    HKEY root;
    const wchar_t* key;
    std::wstring version;
    bool installed = true;  // whether the version's folder holds the client library
};

struct Case {
    const char* name;
    std::vector<Registration> registrations;
    bool fixed_folder = false;            // WEBVIEW2_BROWSER_EXECUTABLE_FOLDER names a runtime
    bool empty_fixed_folder = false;      // it names a folder without one
    std::optional<RuntimeKind> expected;  // none: the error
};

class RuntimeLoaderTest : public ::testing::TestWithParam<Case> {
  protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / "runtime-loader-test";
        fs::remove_all(root_);
        clear();
    }
    void TearDown() override {
        clear();
        fs::remove_all(root_);
    }
    static void clear() {
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, kPerMachineKey);
        RegDeleteTreeW(HKEY_CURRENT_USER, kPerUserKey);
        SetEnvironmentVariableW(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", nullptr);
    }
    // Registers an evergreen runtime as its installer does; returns its client library.
    fs::path add(const Registration& registration) {
        auto location = root_ / (registration.root == HKEY_CURRENT_USER ? "user" : "machine");
        auto library = registration.installed
                           ? place_client_library(location / registration.version)
                           : location / registration.version / "missing.dll";
        auto set = [&](const wchar_t* name, const std::wstring& value) {
            EXPECT_EQ(
                RegSetKeyValueW(registration.root, registration.key, name, REG_SZ, value.c_str(),
                                static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))),
                ERROR_SUCCESS);
        };
        set(L"pv", registration.version);
        set(L"location", location.wstring());
        return library;
    }

    fs::path root_;
};

TEST_P(RuntimeLoaderTest, FindsTheRuntimeThePlatformsLoaderWould) {
    const Case& c = GetParam();
    std::optional<fs::path> expected_library;
    for (const auto& registration : c.registrations) {
        auto library = add(registration);
        if (!expected_library && registration.installed && registration.version != L"0.0.0.0")
            expected_library = library;
    }
    if (c.fixed_folder || c.empty_fixed_folder) {
        auto folder = root_ / "fixed";
        fs::create_directories(folder);
        if (c.fixed_folder) expected_library = place_client_library(folder);
        SetEnvironmentVariableW(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", folder.c_str());
    }

    auto found = find_runtime();
    if (!c.expected) {
        ASSERT_FALSE(found);
        if (c.empty_fixed_folder) {
            EXPECT_NE(found.error().message.find("holds no WebView2 Runtime"), std::string::npos)
                << found.error().message;
        } else {
            EXPECT_EQ(found.error().message, kRuntimeMissing);
        }
        return;
    }
    ASSERT_TRUE(found) << found.error().message;
    EXPECT_EQ(found->kind, *c.expected);
    EXPECT_TRUE(fs::equivalent(found->client_library, *expected_library)) << found->client_library;
}

const Registration kMachine{HKEY_LOCAL_MACHINE, kPerMachineKey, L"120.0.2210.91"};
const Registration kUser{HKEY_CURRENT_USER, kPerUserKey, L"121.0.2277.83"};
const Registration kUninstalledMachine{HKEY_LOCAL_MACHINE, kPerMachineKey, L"0.0.0.0"};
const Registration kMachineWithoutFiles{HKEY_LOCAL_MACHINE, kPerMachineKey, L"120.0.1.1", false};

INSTANTIATE_TEST_SUITE_P(
    Discovery, RuntimeLoaderTest,
    ::testing::Values(
        Case{"None", {}, false, false, std::nullopt},
        Case{"PerMachine", {kMachine}, false, false, RuntimeKind::PerMachine},
        Case{"PerUser", {kUser}, false, false, RuntimeKind::PerUser},
        Case{"MachineBeforeUser", {kMachine, kUser}, false, false, RuntimeKind::PerMachine},
        Case{"UninstalledMachineThenUser",
             {kUninstalledMachine, kUser},
             false,
             false,
             RuntimeKind::PerUser},
        Case{"RegisteredButNotOnDisk", {kMachineWithoutFiles}, false, false, std::nullopt},
        Case{"FixedFolderFirst", {kMachine, kUser}, true, false, RuntimeKind::FixedVersion},
        Case{"FixedFolderWithoutRuntime", {kMachine}, false, true, std::nullopt}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(RuntimeLoader, AClientLibraryThatIsNoLibraryFailsToLoad) {
    auto folder = fs::temp_directory_path() / "runtime-loader-not-a-library";
    auto library = place_client_library(folder);
    auto loaded = Runtime::load({RuntimeKind::FixedVersion, library});
    ASSERT_FALSE(loaded);
    EXPECT_NE(loaded.error().message.find("cannot load"), std::string::npos)
        << loaded.error().message;
    fs::remove_all(folder);
}

}  // namespace
}  // namespace platform::webview2
