#pragma once
// Starting Chromium as a web view engine: its command line and its process.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "platform/web_view_host.h"
#include "process_tree_watchdog.h"
#include "unique_fd.h"

namespace platform::chromium {

enum class Display { Headless, X11 };
enum class Privilege { User, Root };

struct LaunchSettings {
    std::filesystem::path executable = "/usr/bin/chromium";
    std::filesystem::path data_folder;
    WindowSize size;
    Display display = Display::Headless;
    Privilege privilege = Privilege::User;
    std::vector<std::string> extra_arguments;
};

// The environment variable of extra browser arguments, read by this host alone, as the Windows
// web view runtime reads its own.
inline constexpr const char* kExtraArgumentsVariable = "TESSOVI_WEBVIEW_ARGUMENTS";

// What the environment says: a display or none, root or not, and the extra arguments.
LaunchSettings settings_from_environment();

// Splits the extra arguments at white space; double quotes group text that holds white space
// ("--host-resolver-rules=MAP a.test 127.0.0.1:8443") and are removed.
std::vector<std::string> split_arguments(std::string_view text);

// The command line after the executable. The first page is empty, so that the host can attach
// and set everything up before the real address loads; the app window gets an empty data:
// document, since Chromium opens about:blank in an ordinary tabbed window.
std::vector<std::string> chromium_arguments(const LaunchSettings& settings);

// A running Chromium, under a watchdog that ends all its processes with the client, and our end
// of its DevTools pipe. Ending the owner ends them at once if they still run.
class Process {
  public:
    static common::Result<Process> launch(const LaunchSettings& settings);

    UniqueFd take_pipe() { return std::move(pipe_); }

    // Waits up to `timeout` for the browser to end by itself, then ends it; either way, every
    // process of it has ended when this returns.
    void wait_or_kill(std::chrono::milliseconds timeout) { tree_.wait_or_end(timeout); }

  private:
    Process(WatchedProcessTree tree, UniqueFd pipe)
        : tree_(std::move(tree)), pipe_(std::move(pipe)) {}
    WatchedProcessTree tree_;
    UniqueFd pipe_;
};

}  // namespace platform::chromium
