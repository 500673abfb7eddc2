/*
 * Spawns a program with standard input from /dev/null, standard output on a pipe or closed, and
 * standard error on a pipe. It reads both pipes until each ends, then waits for the child.
 * exitCode stays -1 when the pipes cannot be made, the spawn fails, or the child does not exit
 * normally.
 */
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "RunProcess.h"

extern char** environ;

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& arguments,
                         StandardOutput output) {
    int out[2];
    int err[2];
    // O_CLOEXEC keeps the pipe ends out of the child; the dup2 onto descriptors 1 and 2 gives it
    // only the write ends it is meant to have.
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (output == StandardOutput::Pipe) {
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    } else {
        // With no descriptor 1 in the child, the caller can see how the program handles a missing
        // standard output.
        posix_spawn_file_actions_addclose(&actions, 1);
    }
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);

    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    // The parent must close its write ends, or the reads below would never reach end of file.
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);

    ProcessResult result;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = 2;
    // Both pipes are polled together, so the child cannot block on one full pipe while the other
    // is read. A read of zero or an error retires that pipe. In the Closed case out[0] ends at
    // once, because its write end was closed here.
    while (spawned == 0 && open > 0 && ::poll(fds, 2, -1) > 0) {
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char chunk[4096];
            const ssize_t count = ::read(fds[i].fd, chunk, sizeof chunk);
            if (count <= 0) {
                fds[i].fd = -1;
                --open;
            } else {
                sinks[i]->append(chunk, static_cast<std::size_t>(count));
            }
        }
    }
    ::close(out[0]);
    ::close(err[0]);
    int status = 0;
    if (spawned == 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
    }
    return result;
}
