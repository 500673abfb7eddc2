// Children are started with vfork and exec rather than posix_spawn: only a step of the
// child's own between the two can ask for the parent-death signal and mark every inherited
// descriptor close-on-exec. Until the exec the child runs on the parent's memory, so it makes
// async-signal-safe calls only, and no handler of the parent's may run in it: every signal is
// blocked around the vfork, and the child resets handled signals to their default before it
// unblocks them.

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "exec_report.h"
#include "open_descriptors.h"
#include "platform/child_process.h"
#include "unique_fd.h"

extern char** environ;

namespace platform {

namespace {

// What the child needs between vfork and exec, all made before the vfork.
struct ExecPlan {
    pid_t parent;
    const char* program;
    char** argv;
    int standard[3];   // the descriptors that become 0, 1 and 2
    int error_report;  // close-on-exec; carries errno when the exec fails
    const std::optional<std::vector<int>>* open_descriptors;
};

[[noreturn]] void exec_child(const ExecPlan& plan) {
    // The child dies with the thread that forked it, and so at the latest with the client.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) report_exec_failure(plan.error_report);
    // A parent that ended before the call above sent no signal: end as it would have.
    if (::getppid() != plan.parent) ::_exit(127);
    for (int signal = 1; signal < NSIG; ++signal) {
        struct sigaction action {};
        if (::sigaction(signal, nullptr, &action) != 0) continue;
        if (action.sa_handler == SIG_IGN || action.sa_handler == SIG_DFL) continue;
        action = {};
        action.sa_handler = SIG_DFL;
        ::sigaction(signal, &action, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int target = 0; target < 3; ++target) {
        if (::dup2(plan.standard[target], target) < 0) report_exec_failure(plan.error_report);
    }
    if (!release_descriptors_from(3, Release::OnExec, *plan.open_descriptors))
        report_exec_failure(plan.error_report);
    ::execve(plan.program, plan.argv, environ);
    report_exec_failure(plan.error_report);
}

// A descriptor at 3 or above, so that none of the child's dup2 calls overwrites a source that a
// later one still needs (descriptors 0 to 2 of the caller may be closed).
common::Result<UniqueFd, OsError> clear_of_standard_streams(UniqueFd fd) {
    if (fd.get() >= 3) return fd;
    const int moved = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, 3);
    if (moved < 0) return common::Failure{last_os_error()};
    return UniqueFd(moved);
}

common::Result<UniqueFd, OsError> open_null(int flags) {
    const int fd = ::open("/dev/null", flags | O_CLOEXEC);
    if (fd < 0) return common::Failure{last_os_error()};
    return clear_of_standard_streams(UniqueFd(fd));
}

}  // namespace

struct PipeReader::Handle {
    UniqueFd fd;
};

struct ChildProcess::Handle {
    pid_t pid = -1;
    bool reaped = false;
};

PipeReader::PipeReader(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
PipeReader::PipeReader(PipeReader&&) noexcept = default;
PipeReader& PipeReader::operator=(PipeReader&&) noexcept = default;
PipeReader::~PipeReader() = default;

common::Result<std::size_t, OsError> PipeReader::read(std::span<std::uint8_t> buffer) {
    for (;;) {
        const ssize_t n = ::read(handle_->fd.get(), buffer.data(), buffer.size());
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno == EINTR) continue;
        return common::Failure{last_os_error()};
    }
}

ChildProcess::ChildProcess(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
ChildProcess::ChildProcess(ChildProcess&&) noexcept = default;
ChildProcess& ChildProcess::operator=(ChildProcess&&) noexcept = default;

// A process id has no handle to close: it stays reserved until wait() reaps the child.
ChildProcess::~ChildProcess() = default;

void ChildProcess::terminate() {
    if (handle_->reaped) return;
    ::kill(handle_->pid, SIGKILL);  // ESRCH: already gone, which is what we want
}

void ChildProcess::wait() {
    if (handle_->reaped) return;
    reap(handle_->pid);
    handle_->reaped = true;
}

std::uint32_t ChildProcess::id() const {
    return static_cast<std::uint32_t>(handle_->pid);
}

common::Result<SpawnedChild, OsError> spawn_with_output_pipe(const std::filesystem::path& program,
                                                             std::string_view argument) {
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return common::Failure{last_os_error()};
    UniqueFd read_pipe(pipe_fds[0]), write_pipe(pipe_fds[1]);
    auto read_end = clear_of_standard_streams(std::move(read_pipe));
    auto write_end = clear_of_standard_streams(std::move(write_pipe));
    if (!read_end) return common::Failure{read_end.error()};
    if (!write_end) return common::Failure{write_end.error()};
    auto null_input = open_null(O_RDONLY);
    if (!null_input) return common::Failure{null_input.error()};
    auto null_error = open_null(O_WRONLY);
    if (!null_error) return common::Failure{null_error.error()};
    int report_fds[2];
    if (::pipe2(report_fds, O_CLOEXEC) != 0) return common::Failure{last_os_error()};
    UniqueFd report_read(report_fds[0]), report_write(report_fds[1]);

    std::string program_text = program.string();
    std::string argument_text(argument);
    char* argv[] = {program_text.data(), argument_text.data(), nullptr};
    const std::optional<std::vector<int>> open_descriptors = list_open_descriptors();
    const ExecPlan plan{::getpid(),
                        program_text.c_str(),
                        argv,
                        {null_input->get(), write_end->get(), null_error->get()},
                        report_write.get(),
                        &open_descriptors};

    sigset_t all, previous;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
    const pid_t pid = ::vfork();
    if (pid == 0) exec_child(plan);
    const int vfork_error = errno;
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (pid < 0) return common::Failure{os_error_from_code(vfork_error)};

    report_write.reset();
    if (const int error = read_exec_report(report_read.get()); error != 0) {
        reap(pid);
        return common::Failure{os_error_from_code(error)};
    }
    auto process = std::make_unique<ChildProcess::Handle>();
    process->pid = pid;
    auto reader = std::make_unique<PipeReader::Handle>();
    reader->fd = std::move(*read_end);
    return SpawnedChild{ChildProcess(std::move(process)), PipeReader(std::move(reader))};
}

}  // namespace platform
