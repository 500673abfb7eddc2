// The signal handler only writes the signal's number to a pipe; one watcher thread reads it,
// runs the function, and ends the process by the signal's default action. A signal that the
// client was started ignoring (nohup, a script's background job) stays ignored. The watcher is
// detached: it blocks in read for the life of the process.

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <thread>

#include "common/termination_signals.h"
#include "termination_watch.h"

namespace platform {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

int signal_pipe[2] = {-1, -1};

void note_signal(int signal) {
    const int saved = errno;
    const auto number = static_cast<unsigned char>(signal);
    ssize_t ignored = ::write(signal_pipe[1], &number, 1);
    (void)ignored;
    errno = saved;
}

[[noreturn]] void watch_signals() {
    for (;;) {
        unsigned char number = 0;
        if (::read(signal_pipe[0], &number, 1) != 1) continue;
        run_before_exit();
        common::end_by_default_action(number);
    }
}

}  // namespace

common::Result<void, OsError> start_watching_termination_requests() {
    if (::pipe2(signal_pipe, O_CLOEXEC) != 0) return common::Failure{last_os_error()};
    try {
        std::thread(watch_signals).detach();
    } catch (const std::system_error& error) {
        return common::Failure{os_error_from_code(error.code().value())};
    }
    struct sigaction action {};
    action.sa_handler = note_signal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (const int signal : kSignals) {
        if (!common::is_ignored(signal)) ::sigaction(signal, &action, nullptr);
    }
    return {};
}

}  // namespace platform
