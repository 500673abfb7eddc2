/*
 * Turns the environment into launch settings, those settings into Chromium's command line, and
 * starts Chromium under a watched process tree. settings_from_environment reads DISPLAY, the
 * effective user id and the extra-arguments variable, and splits the latter with split_arguments.
 * Process::launch then joins the executable with chromium_arguments and hands the far end of a
 * fresh socket pair to the tree, keeping the near end as the DevTools pipe.
 */
#include "chromium_launch.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace platform::chromium {

namespace {

// Builds a message such as "socketpair: " followed by the strerror text for the saved errno.
common::Failure<common::Error> fail_errno(std::string_view call, int error) {
    return common::fail(std::string(call) + ": " + std::strerror(error));
}

}  // namespace

LaunchSettings settings_from_environment() {
    LaunchSettings settings;
    const char* display = std::getenv("DISPLAY");
    // A DISPLAY that is set but empty counts as headless.
    settings.display = display && *display ? Display::X11 : Display::Headless;
    settings.privilege = ::geteuid() == 0 ? Privilege::Root : Privilege::User;
    if (const char* extra = std::getenv(kExtraArgumentsVariable)) {
        settings.extra_arguments = split_arguments(extra);
    }
    return settings;
}

// A quote marks an argument even with nothing inside, so `a "b c" ""` gives "a", "b c" and an
// empty argument; `x"y z"` gives "xy z". An unclosed quote runs to the end of the text.
std::vector<std::string> split_arguments(std::string_view text) {
    std::vector<std::string> arguments;
    std::string current;
    bool in_argument = false;
    bool quoted = false;
    for (char c : text) {
        if (c == '"') {
            quoted = !quoted;
            in_argument = true;
        } else if (!quoted && (c == ' ' || c == '\t' || c == '\n' || c == '\r')) {
            if (in_argument) arguments.push_back(std::move(current));
            current.clear();
            in_argument = false;
        } else {
            current.push_back(c);
            in_argument = true;
        }
    }
    // The last argument has no white space after it and is pushed here.
    if (in_argument) arguments.push_back(std::move(current));
    return arguments;
}

std::vector<std::string> chromium_arguments(const LaunchSettings& settings) {
    std::vector<std::string> arguments = {
        "--remote-debugging-pipe",
        "--user-data-dir=" + settings.data_folder.string(),
        // A web view host makes no background connections of its own.
        "--no-first-run",
        "--no-default-browser-check",
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-sync",
        "--window-size=" + std::to_string(settings.size.width) + "," +
            std::to_string(settings.size.height),
    };
    // Chromium refuses to start its sandbox as root.
    if (settings.privilege == Privilege::Root) arguments.push_back("--no-sandbox");
    if (settings.display == Display::Headless) arguments.push_back("--headless");
    // Extra arguments go before the start page, so the page stays the last argument.
    arguments.insert(arguments.end(), settings.extra_arguments.begin(),
                     settings.extra_arguments.end());
    arguments.push_back(settings.display == Display::X11 ? "--app=data:text/html," : "about:blank");
    return arguments;
}

common::Result<Process> Process::launch(const LaunchSettings& settings) {
    int sockets[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) {
        return fail_errno("socketpair", errno);
    }
    // Both ends close on exec; only the far end is handed to the tree, and it closes here when
    // launch returns.
    UniqueFd ours(sockets[0]), theirs(sockets[1]);

    std::string executable = settings.executable.string();
    std::vector<std::string> argv = {executable};
    for (auto& argument : chromium_arguments(settings)) argv.push_back(std::move(argument));
    // Chromium reads commands from 3 and writes replies to 4; its own diagnostics would drown the
    // client's, so its standard streams are the null device.
    const int passed[] = {theirs.get(), theirs.get()};
    auto tree = WatchedProcessTree::start(executable, std::move(argv), passed);
    if (!tree) return common::fail("start " + executable + ": " + tree.error().describe());
    return Process(std::move(*tree), std::move(ours));
}

}  // namespace platform::chromium
