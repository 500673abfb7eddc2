#include "web_view/runtime_loader.h"

#include <gtest/gtest.h>
#include <knownfolders.h>
#include <shlobj.h>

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

fs::path known_folder(const KNOWNFOLDERID& id) {
    PWSTR path = nullptr;
    EXPECT_TRUE(SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &path)));
    fs::path folder(path ? path : L"");
    CoTaskMemFree(path);
    return folder;
}

fs::path executable_folder() {
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return fs::path(path).parent_path();
}

// The folder where the evergreen installers put each version of their kind.
fs::path default_install_folder(HKEY root) {
    return known_folder(root == HKEY_CURRENT_USER ? FOLDERID_LocalAppData
                                                  : FOLDERID_ProgramFilesX86) /
           "Microsoft" / "EdgeWebView" / "Application";
}

struct Registration {
    HKEY root;
    const wchar_t* key;
    std::wstring version;
    bool installed = true;     // whether the version's folder holds the client library
    bool has_location = true;  // false: "pv" alone, the runtime in the default folder
    DWORD version_bytes = 0;   // as stored, if not the version and its NUL
};

enum class FixedFolder {
    None,
    Absolute,  // WEBVIEW2_BROWSER_EXECUTABLE_FOLDER names a runtime
    Relative,  // the same, relative to the executable, run from another folder
    Empty,     // it names a folder without one
};

struct Case {
    const char* name;
    std::vector<Registration> registrations;
    FixedFolder fixed = FixedFolder::None;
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
        SetCurrentDirectoryW(start_folder_.c_str());
        clear();
        fs::remove_all(root_);
        for (const auto& folder : placed_outside_) fs::remove_all(folder);
    }
    static void clear() {
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, kPerMachineKey);
        RegDeleteTreeW(HKEY_CURRENT_USER, kPerUserKey);
        SetEnvironmentVariableW(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", nullptr);
    }
    // Registers an evergreen runtime as its installer does; returns its client library.
    fs::path add(const Registration& registration) {
        auto location = registration.has_location
                            ? root_ / (registration.root == HKEY_CURRENT_USER ? "user" : "machine")
                            : default_install_folder(registration.root);
        if (!registration.has_location || fs::path(registration.version).is_absolute())
            placed_outside_.push_back(location / registration.version);
        auto library = registration.installed
                           ? place_client_library(location / registration.version)
                           : location / registration.version / "missing.dll";
        auto set = [&](const wchar_t* name, const std::wstring& value, DWORD bytes = 0) {
            if (bytes == 0) bytes = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
            EXPECT_EQ(RegSetKeyValueW(registration.root, registration.key, name, REG_SZ,
                                      value.c_str(), bytes),
                      ERROR_SUCCESS);
        };
        set(L"pv", registration.version, registration.version_bytes);
        if (registration.has_location) set(L"location", location.wstring());
        return library;
    }

    fs::path root_;
    fs::path start_folder_ = fs::current_path();
    std::vector<fs::path> placed_outside_;  // version folders in the real default folders
};

TEST_P(RuntimeLoaderTest, FindsTheRuntimeThePlatformsLoaderWould) {
    const Case& c = GetParam();
    std::optional<fs::path> expected_library;
    for (const auto& registration : c.registrations) {
        auto library = add(registration);
        if (!expected_library && registration.installed && registration.version != L"0.0.0.0")
            expected_library = library;
    }
    if (c.fixed != FixedFolder::None) {
        const bool relative = c.fixed == FixedFolder::Relative;
        auto folder =
            relative ? executable_folder() / "runtime-loader-test-fixed" : root_ / "fixed";
        if (relative) placed_outside_.push_back(folder);
        fs::create_directories(folder);
        if (c.fixed != FixedFolder::Empty) expected_library = place_client_library(folder);
        SetEnvironmentVariableW(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER",
                                relative ? L"runtime-loader-test-fixed" : folder.c_str());
        if (relative) SetCurrentDirectoryW(root_.c_str());
    }

    auto found = find_runtime();
    if (!c.expected) {
        ASSERT_FALSE(found);
        if (c.fixed == FixedFolder::Empty) {
            EXPECT_NE(found.error().message.find("holds no WebView2 Runtime"), std::string::npos)
                << found.error().message;
        } else {
            EXPECT_EQ(found.error().message, kRuntimeMissing);
        }
        return;
    }
    ASSERT_TRUE(found) << found.error().message;
    EXPECT_EQ(found->kind, *c.expected);
    EXPECT_TRUE(found->client_library.is_absolute()) << found->client_library;
    EXPECT_TRUE(fs::equivalent(found->client_library, *expected_library)) << found->client_library;
}

const Registration kMachine{HKEY_LOCAL_MACHINE, kPerMachineKey, L"120.0.2210.91"};
const Registration kUser{HKEY_CURRENT_USER, kPerUserKey, L"121.0.2277.83"};
const Registration kUninstalledMachine{HKEY_LOCAL_MACHINE, kPerMachineKey, L"0.0.0.0"};
const Registration kMachineWithoutFiles{HKEY_LOCAL_MACHINE, kPerMachineKey, L"120.0.1.1", false};
const Registration kMachineByVersion{HKEY_LOCAL_MACHINE, kPerMachineKey, L"119.0.9999.1", true,
                                     false};
const Registration kUserByVersion{HKEY_CURRENT_USER, kPerUserKey, L"119.0.9999.2", true, false};
const Registration kUserByVersionNotInstalled{HKEY_CURRENT_USER, kPerUserKey, L"119.0.9999.3",
                                              false, false};
// Stored without its NUL and without the last character's high byte, which is zero.
const Registration kMachineOddBytes{
    HKEY_LOCAL_MACHINE, kPerMachineKey, L"120.0.2210.91", true, true, 25};

INSTANTIATE_TEST_SUITE_P(
    Discovery, RuntimeLoaderTest,
    ::testing::Values(
        Case{"None", {}, FixedFolder::None, std::nullopt},
        Case{"PerMachine", {kMachine}, FixedFolder::None, RuntimeKind::PerMachine},
        Case{"PerUser", {kUser}, FixedFolder::None, RuntimeKind::PerUser},
        Case{"MachineBeforeUser", {kMachine, kUser}, FixedFolder::None, RuntimeKind::PerMachine},
        Case{"UninstalledMachineThenUser",
             {kUninstalledMachine, kUser},
             FixedFolder::None,
             RuntimeKind::PerUser},
        Case{"RegisteredButNotOnDisk", {kMachineWithoutFiles}, FixedFolder::None, std::nullopt},
        Case{"PerUserByVersionInTheDefaultFolder",
             {kUserByVersion},
             FixedFolder::None,
             RuntimeKind::PerUser},
        Case{"PerMachineByVersionInTheDefaultFolder",
             {kMachineByVersion},
             FixedFolder::None,
             RuntimeKind::PerMachine},
        Case{"ByVersionButNotInTheDefaultFolder",
             {kUserByVersionNotInstalled},
             FixedFolder::None,
             std::nullopt},
        Case{"FixedFolderFirst",
             {kMachine, kUser},
             FixedFolder::Absolute,
             RuntimeKind::FixedVersion},
        Case{"RelativeFixedFolderFromAnotherCurrentFolder",
             {},
             FixedFolder::Relative,
             RuntimeKind::FixedVersion},
        Case{"FixedFolderWithoutRuntime", {kMachine}, FixedFolder::Empty, std::nullopt},
        Case{"VersionOfAnOddByteCount",
             {kMachineOddBytes},
             FixedFolder::None,
             RuntimeKind::PerMachine},
        // A version names a folder under the install folder and nothing else, even where a
        // runtime stands at the path it would name.
        Case{"VersionThatLeavesTheInstallFolder",
             {{HKEY_LOCAL_MACHINE, kPerMachineKey, L"..\\elsewhere"}},
             FixedFolder::None,
             std::nullopt},
        Case{"VersionThatIsAnAbsolutePath",
             {{HKEY_CURRENT_USER, kPerUserKey, L"C:\\elsewhere"}},
             FixedFolder::None,
             std::nullopt},
        Case{"VersionWithAnEmptyPart",
             {{HKEY_CURRENT_USER, kPerUserKey, L"120..2210.91"}},
             FixedFolder::None,
             std::nullopt}),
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

TEST(RuntimeLoader, ARelativeClientLibraryIsNotLoaded) {
    auto loaded = Runtime::load(
        {RuntimeKind::FixedVersion, fs::path("EBWebView") / "x64" / "EmbeddedBrowserWebView.dll"});
    ASSERT_FALSE(loaded);
    EXPECT_NE(loaded.error().message.find("not an absolute path"), std::string::npos)
        << loaded.error().message;
}

}  // namespace
}  // namespace platform::webview2
