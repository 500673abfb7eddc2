/*
 * Starts the foreign windows test program with posix_spawn, sending it commands through one pipe
 * and reading its replies through another. The constructor passes the lineage and one "kind:title"
 * argument per window, then reads the owner's process id and one window id per window. close()
 * sends a command and waits for the reply. The destructor ends the exchange and reaps the started
 * process if it is still tracked.
 */
#include "foreign_windows.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace test_support {

namespace {

// The program splits at the first colon, so a title may itself contain colons.
std::string argument_for(const ForeignWindow& window) {
    switch (window.kind) {
        case WindowKind::Normal:
            return "normal:" + window.title;
        case WindowKind::Unmapped:
            return "unmapped:" + window.title;
        case WindowKind::OverrideRedirect:
            return "override-redirect:" + window.title;
        case WindowKind::Tool:
            return "tool:" + window.title;
    }
    return {};
}

// Retries only when a signal interrupts the wait; any other failure ends the loop.
void reap(pid_t pid) {
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace

ForeignWindows::ForeignWindows(const std::vector<ForeignWindow>& windows, Lineage lineage) {
    int to_program[2];
    int from_program[2];
    // O_CLOEXEC keeps the parent's pipe ends out of the program, which would otherwise hold its
    // own input open and never see end of file; dup2 clears the flag on fds 0 and 1.
    if (::pipe2(to_program, O_CLOEXEC) != 0) return;
    if (::pipe2(from_program, O_CLOEXEC) != 0) {
        ::close(to_program[0]);
        ::close(to_program[1]);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_program[0], 0);
    posix_spawn_file_actions_adddup2(&actions, from_program[1], 1);

    std::vector<std::string> arguments{lineage == Lineage::Unrelated ? "unrelated" : "descendant"};
    for (const ForeignWindow& window : windows) arguments.push_back(argument_for(window));
    std::vector<char*> argv{const_cast<char*>(FOREIGN_WINDOWS_PROGRAM)};
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int error =
        posix_spawn(&pid, FOREIGN_WINDOWS_PROGRAM, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(to_program[0]);
    ::close(from_program[1]);
    commands_ = to_program[1];
    replies_ = ::fdopen(from_program[0], "r");
    if (replies_ == nullptr) ::close(from_program[0]);
    if (error != 0) return;
    pid_ = pid;
    // The unrelated program exits right after forking, so it is reaped here, and pid_ is reset so
    // the destructor does not wait again.
    if (lineage == Lineage::Unrelated) {
        // The owner's parent exits at once, leaving the owner to someone else.
        reap(pid_);
        pid_ = -1;
    }
    if (replies_ == nullptr) return;

    char line[64];
    // Reading stops early at end of file, for instance when the program cannot open the display,
    // which leaves ready_ false.
    if (!std::fgets(line, sizeof line, replies_)) return;
    owner_ = static_cast<pid_t>(std::strtol(line, nullptr, 10));
    while (ids_.size() < windows.size() && std::fgets(line, sizeof line, replies_)) {
        ids_.push_back(std::strtoul(line, nullptr, 10));
    }
    ready_ = ids_.size() == windows.size();
}

ForeignWindows::~ForeignWindows() {
    // At the end of its standard input the owner destroys its windows and exits; the end of its
    // standard output then tells that they are gone.
    if (commands_ >= 0) ::close(commands_);
    if (replies_) {
        char line[64];
        // End of file comes only after the owner has destroyed its windows and exited.
        while (std::fgets(line, sizeof line, replies_)) {
        }
        std::fclose(replies_);
    }
    if (pid_ > 0) reap(pid_);
}

bool ForeignWindows::close(std::size_t index) {
    const std::string command = "close " + std::to_string(index) + "\n";
    if (::write(commands_, command.data(), command.size()) !=
        static_cast<ssize_t>(command.size())) {
        return false;
    }
    char line[64];
    // An out-of-range or already closed index gets "unknown command", so this returns false.
    return std::fgets(line, sizeof line, replies_) && std::strcmp(line, "closed\n") == 0;
}

}  // namespace test_support
