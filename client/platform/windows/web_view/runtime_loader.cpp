#include "runtime_loader.h"

#include <knownfolders.h>
#include <shlobj.h>

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "com_object.h"
#include "platform/os_error.h"
#include "wide_text.h"

namespace platform::webview2 {

namespace {

constexpr wchar_t kFolderVariable[] = L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER";
constexpr wchar_t kArgumentsVariable[] = L"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS";
constexpr wchar_t kPerMachineKey[] =
    L"SOFTWARE\\WOW6432Node\\Microsoft\\EdgeUpdate\\Clients\\"
    L"{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
constexpr wchar_t kPerUserKey[] =
    L"Software\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
constexpr wchar_t kClientLibrary[] = L"EBWebView\\x64\\EmbeddedBrowserWebView.dll";
// Where the evergreen installers put each version when the registration names no folder.
constexpr wchar_t kDefaultInstallFolder[] = L"Microsoft\\EdgeWebView\\Application";
constexpr char kEntryPoint[] = "CreateWebViewEnvironmentWithOptionsInternal";

// The runtime types the entry point knows.
constexpr int kInstalledRuntime = 0;
constexpr int kFixedVersionRuntime = 1;

std::optional<std::wstring> environment_variable(const wchar_t* name) {
    DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0) return std::nullopt;
    std::wstring value(size, L'\0');
    value.resize(GetEnvironmentVariableW(name, value.data(), size));
    if (value.empty()) return std::nullopt;
    return value;
}

std::optional<std::wstring> registry_text(HKEY root, const wchar_t* key, const wchar_t* name) {
    DWORD bytes = 0;
    if (RegGetValueW(root, key, name, RRF_RT_REG_SZ, nullptr, nullptr, &bytes) != ERROR_SUCCESS)
        return std::nullopt;
    // Rounded up: a value of an odd byte count keeps its last, half-stored character.
    std::wstring value(bytes / sizeof(wchar_t) + 1, L'\0');
    bytes = static_cast<DWORD>(value.size() * sizeof(wchar_t));
    if (RegGetValueW(root, key, name, RRF_RT_REG_SZ, nullptr, value.data(), &bytes) !=
        ERROR_SUCCESS)
        return std::nullopt;
    value.resize(wcsnlen(value.c_str(), value.size()));
    return value;
}

std::optional<std::filesystem::path> known_folder(const KNOWNFOLDERID& id) {
    PWSTR path = nullptr;
    if (FAILED(SHGetKnownFolderPath(id, 0, nullptr, &path))) {
        CoTaskMemFree(path);
        return std::nullopt;
    }
    std::filesystem::path folder(path);
    CoTaskMemFree(path);
    return folder;
}

std::filesystem::path executable_folder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length < path.size()) {
            path.resize(length);
            return std::filesystem::path(path).parent_path();
        }
        path.resize(path.size() * 2);
    }
}

// A version as the installers register it: decimal numbers joined by dots ("120.0.2210.91").
// It names a folder, so nothing else passes: no "..", separator or drive.
bool is_dotted_decimal(std::wstring_view version) {
    bool after_digit = false;
    for (wchar_t c : version) {
        if (c >= L'0' && c <= L'9') {
            after_digit = true;
        } else if (c == L'.' && after_digit) {
            after_digit = false;
        } else {
            return false;
        }
    }
    return after_digit;
}

// An evergreen registration: its version "pv" (empty or 0.0.0.0 once uninstalled, and no
// version at all unless dotted decimal) under its
// install folder "location", or under the default folder of its kind when that value is
// absent (it is not documented) or not an absolute path.
std::optional<std::filesystem::path> registered_client_library(HKEY root, const wchar_t* key,
                                                               const KNOWNFOLDERID& default_root) {
    auto version = registry_text(root, key, L"pv");
    if (!version || !is_dotted_decimal(*version) || *version == L"0.0.0.0") return std::nullopt;
    std::optional<std::filesystem::path> location;
    if (auto registered = registry_text(root, key, L"location")) location = *registered;
    if (!location || !location->is_absolute()) {
        location = known_folder(default_root);
        if (!location) return std::nullopt;
        *location /= kDefaultInstallFolder;
    }
    auto library = *location / *version / kClientLibrary;
    std::error_code ignored;
    if (!std::filesystem::is_regular_file(library, ignored)) return std::nullopt;
    return library;
}

// The environment's options: only the additional browser arguments, which the platform's
// loader takes from the runtime's own environment variable.
class EnvironmentOptions final
    : public ComObject<ICoreWebView2EnvironmentOptions, IID_ICoreWebView2EnvironmentOptions> {
  public:
    HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override {
        return co_task_copy(arguments_, value);
    }
    HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override {
        arguments_ = value ? value : L"";
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override {
        return co_task_copy(L"", value);
    }
    HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
        return co_task_copy(kOldestCompatibleRuntime, value);
    }
    HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override {
        if (!allow) return E_POINTER;
        *allow = FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL) override {
        return E_NOTIMPL;
    }

  private:
    std::wstring arguments_;
};

}  // namespace

const wchar_t* const kOldestCompatibleRuntime = L"91.0.864.35";

const char* const kRuntimeMissing =
    "the WebView2 Runtime is not installed: install the Evergreen WebView2 Runtime from "
    "https://developer.microsoft.com/microsoft-edge/webview2/ (or set "
    "WEBVIEW2_BROWSER_EXECUTABLE_FOLDER to the folder of a fixed-version runtime)";

common::Result<RuntimeLocation> find_runtime() {
    if (auto folder = environment_variable(kFolderVariable)) {
        // A relative folder is relative to the program, wherever it was started from.
        auto library = (executable_folder() / *folder).lexically_normal() / kClientLibrary;
        std::error_code ignored;
        if (!std::filesystem::is_regular_file(library, ignored)) {
            return common::fail("WEBVIEW2_BROWSER_EXECUTABLE_FOLDER names " + utf8(*folder) +
                                ", which holds no WebView2 Runtime");
        }
        return RuntimeLocation{RuntimeKind::FixedVersion, std::move(library)};
    }
    if (auto library =
            registered_client_library(HKEY_LOCAL_MACHINE, kPerMachineKey, FOLDERID_ProgramFilesX86))
        return RuntimeLocation{RuntimeKind::PerMachine, std::move(*library)};
    if (auto library =
            registered_client_library(HKEY_CURRENT_USER, kPerUserKey, FOLDERID_LocalAppData))
        return RuntimeLocation{RuntimeKind::PerUser, std::move(*library)};
    return common::fail(kRuntimeMissing);
}

common::Result<Runtime> Runtime::load(const RuntimeLocation& location) {
    // A relative name would be looked for along the library search path.
    if (!location.client_library.is_absolute()) {
        return common::fail("the WebView2 Runtime's client library " +
                            utf8(location.client_library.wstring()) + " is not an absolute path");
    }
    HMODULE library =
        LoadLibraryExW(location.client_library.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!library) {
        return common::fail("cannot load the WebView2 Runtime's " +
                            utf8(location.client_library.wstring()) + ": " +
                            last_os_error().describe());
    }
    auto create = reinterpret_cast<CreateEnvironment>(
        reinterpret_cast<void*>(GetProcAddress(library, kEntryPoint)));
    if (!create) {
        FreeLibrary(library);
        return common::fail("the WebView2 Runtime's " + utf8(location.client_library.wstring()) +
                            " has no " + kEntryPoint);
    }
    return Runtime(library, create, location.kind);
}

Runtime::Runtime(Runtime&& other) noexcept
    : library_(std::exchange(other.library_, nullptr)),
      create_(other.create_),
      kind_(other.kind_) {}

Runtime::~Runtime() {
    if (library_) FreeLibrary(library_);
}

common::Result<void> Runtime::create_environment(
    const std::filesystem::path& data_folder,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done) const {
    const int type = kind_ == RuntimeKind::FixedVersion ? kFixedVersionRuntime : kInstalledRuntime;
    auto* options = new EnvironmentOptions;
    if (auto arguments = environment_variable(kArgumentsVariable))
        options->put_AdditionalBrowserArguments(arguments->c_str());
    HRESULT result =
        create_(true, type, data_folder.empty() ? nullptr : data_folder.c_str(), options, done);
    options->Release();
    if (FAILED(result)) {
        return common::fail("the WebView2 Runtime cannot create its environment: " +
                            os_error_from_code(static_cast<int>(result)).describe());
    }
    return {};
}

}  // namespace platform::webview2
