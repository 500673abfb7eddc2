#pragma once
// What a forked child tells its parent about its start: a close-on-exec pipe that its exec closes
// unwritten, or that carries the errno of the step that failed before it.

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

// In the child: sends errno and ends the child. Async-signal-safe.
[[noreturn]] inline void report_exec_failure(int report) {
    const int error = errno;
    ssize_t ignored = ::write(report, &error, sizeof error);
    (void)ignored;
    ::_exit(127);
}

// In the parent, once it has closed its own write end: 0 after the exec, or the errno sent.
inline int read_exec_report(int report) {
    int error = 0;
    ssize_t n = 0;
    do {
        n = ::read(report, &error, sizeof error);
    } while (n < 0 && errno == EINTR);
    return n == sizeof error ? error : 0;
}

// Waits for a child without a time-out and reaps it.
inline void reap(pid_t pid) {
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace platform
