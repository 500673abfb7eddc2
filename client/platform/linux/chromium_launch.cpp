#include "chromium_launch.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

extern char** environ;

namespace platform::chromium {

namespace {

common::Failure<common::Error> fail_errno(std::string_view call, int error) {
    return common::fail(std::string(call) + ": " + std::strerror(error));
}

// The descriptors Chromium reads commands from and writes replies to.
constexpr int kCommandFd = 3;
constexpr int kReplyFd = 4;
// Above 3 and 4, so that mapping a descriptor onto them never meets itself.
constexpr int kFirstFreeFd = 10;

}  // namespace

LaunchSettings settings_from_environment() {
    LaunchSettings settings;
    const char* display = std::getenv("DISPLAY");
    settings.display = display && *display ? Display::X11 : Display::Headless;
    settings.privilege = ::geteuid() == 0 ? Privilege::Root : Privilege::User;
    if (const char* extra = std::getenv(kExtraArgumentsVariable)) {
        settings.extra_arguments = split_arguments(extra);
    }
    return settings;
}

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
    UniqueFd ours(sockets[0]);
    UniqueFd theirs(::fcntl(sockets[1], F_DUPFD_CLOEXEC, kFirstFreeFd));
    ::close(sockets[1]);
    if (!theirs.valid()) return fail_errno("fcntl", errno);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Chromium's own diagnostics would drown the client's.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, theirs.get(), kCommandFd);
    posix_spawn_file_actions_adddup2(&actions, theirs.get(), kReplyFd);

    auto arguments = chromium_arguments(settings);
    std::string executable = settings.executable.string();
    std::vector<char*> argv;
    argv.push_back(executable.data());
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);

    pid_t pid = -1;
    int error = ::posix_spawn(&pid, executable.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) return fail_errno("posix_spawn " + executable, error);
    return Process(pid, std::move(ours));
}

Process::Process(Process&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), pipe_(std::move(other.pipe_)) {}

Process::~Process() {
    wait_or_kill(std::chrono::milliseconds(0));
}

void Process::wait_or_kill(std::chrono::milliseconds timeout) {
    if (pid_ < 0) return;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_ || (done < 0 && errno != EINTR)) break;
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid_, SIGKILL);
            while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    pid_ = -1;
}

}  // namespace platform::chromium
