// The watchdog is forked from the client, which has threads, and never execs: like a child
// between vfork and exec, it makes async-signal-safe calls only, on what was prepared before the
// fork. It keeps every signal blocked for its life, so that no handler of the client's runs in it
// and no signal meant for the client's process group (Ctrl+C in a terminal) ends it before its
// work is done; it learns of its children's ends through a signalfd.

#include "process_tree_watchdog.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <span>
#include <thread>
#include <utility>

#include "exec_report.h"
#include "open_descriptors.h"

extern char** environ;

namespace platform {

namespace {

// Everything the watchdog and the program's child need, made before the fork.
struct WatchPlan {
    const char* program;
    char** argv;
    int client_end;  // the client's write end of the lifeline, closed first
    int null_input;  // sources, all above the descriptors they are moved to
    int null_output;
    int lifeline;      // the read end
    int error_report;  // carries errno when the program cannot be started
    std::span<const int> passed;
    const std::optional<std::vector<int>>* open_descriptors;
};

// Where the watchdog keeps its two descriptors, behind the passed ones.
int lifeline_fd(const WatchPlan& plan) {
    return 3 + static_cast<int>(plan.passed.size());
}
int error_report_fd(const WatchPlan& plan) {
    return lifeline_fd(plan) + 1;
}

// Lays the descriptors out as the program gets them, the watchdog's own two behind them, and
// closes every other one, the client's end of the lifeline above all.
void arrange_descriptors(const WatchPlan& plan) {
    ::close(plan.client_end);
    ::dup2(plan.null_input, 0);
    ::dup2(plan.null_output, 1);
    ::dup2(plan.null_output, 2);
    for (std::size_t i = 0; i < plan.passed.size(); ++i)
        ::dup2(plan.passed[i], 3 + static_cast<int>(i));
    ::dup2(plan.lifeline, lifeline_fd(plan));
    ::dup2(plan.error_report, error_report_fd(plan));
    ::fcntl(lifeline_fd(plan), F_SETFD, FD_CLOEXEC);
    ::fcntl(error_report_fd(plan), F_SETFD, FD_CLOEXEC);
    release_descriptors_from(error_report_fd(plan) + 1, Release::Now, *plan.open_descriptors);
}

[[noreturn]] void exec_program(const WatchPlan& plan, pid_t watchdog) {
    // The program dies with the watchdog, should anything kill it.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) report_exec_failure(error_report_fd(plan));
    if (::getppid() != watchdog) ::_exit(127);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(plan.program, plan.argv, environ);
    report_exec_failure(error_report_fd(plan));
}

// Sends SIGKILL to every child the watchdog has now; false when they cannot be listed.
bool kill_children() {
    const int list = ::open("/proc/thread-self/children", O_RDONLY | O_CLOEXEC);
    if (list < 0) return false;
    char chunk[256];
    pid_t child = 0;
    ssize_t n = 0;
    while ((n = ::read(list, chunk, sizeof chunk)) > 0) {
        for (ssize_t i = 0; i < n; ++i) {
            if (chunk[i] >= '0' && chunk[i] <= '9') {
                child = child * 10 + (chunk[i] - '0');
            } else if (child != 0) {
                ::kill(child, SIGKILL);
                child = 0;
            }
        }
    }
    if (child != 0) ::kill(child, SIGKILL);
    ::close(list);
    return true;
}

// Kills every descendant and reaps it. A killed process's children come to the watchdog before
// the process can be reaped, so each round finds the next generation; a process with SIGKILL
// pending can start no other.
void end_descendants(pid_t program, bool program_reaped) {
    for (;;) {
        if (!kill_children()) {
            // Without the list, the program at least.
            if (!program_reaped) {
                ::kill(program, SIGKILL);
                ::waitpid(program, nullptr, 0);
            }
            return;
        }
        const pid_t ended = ::waitpid(-1, nullptr, 0);
        if (ended < 0) return;  // ECHILD: nothing is left
        if (ended == program) program_reaped = true;
    }
}

[[noreturn]] void watch(const WatchPlan& plan) {
    const pid_t watchdog = ::getpid();
    // Children see a default SIGCHLD: an ignored one would reap them unseen.
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    ::sigaction(SIGCHLD, &default_action, nullptr);
    arrange_descriptors(plan);
    if (::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) report_exec_failure(error_report_fd(plan));
    sigset_t child_ended;
    sigemptyset(&child_ended);
    sigaddset(&child_ended, SIGCHLD);
    const int child_signals = ::signalfd(-1, &child_ended, SFD_CLOEXEC);
    if (child_signals < 0) report_exec_failure(error_report_fd(plan));

    const pid_t program = ::vfork();
    if (program == 0) exec_program(plan, watchdog);
    if (program < 0) report_exec_failure(error_report_fd(plan));
    // The program has its descriptors now; the watchdog keeps none of them.
    for (int fd = 3; fd <= error_report_fd(plan); ++fd) {
        if (fd != lifeline_fd(plan)) ::close(fd);
    }

    bool program_reaped = false;
    pollfd watched[] = {{lifeline_fd(plan), POLLIN, 0}, {child_signals, POLLIN, 0}};
    while (!program_reaped) {
        if (::poll(watched, 2, -1) < 0) continue;
        // Readable or hung up: the client has let go, or has ended.
        if (watched[0].revents != 0) break;
        signalfd_siginfo info;
        ssize_t ignored = ::read(child_signals, &info, sizeof info);
        (void)ignored;
        // Reparented orphans end here too, and are reaped as they do.
        for (pid_t ended; (ended = ::waitpid(-1, nullptr, WNOHANG)) > 0;) {
            if (ended == program) program_reaped = true;
        }
    }
    end_descendants(program, program_reaped);
    ::_exit(0);
}

// A copy of `fd` at `lowest` or above, close-on-exec.
common::Result<UniqueFd, OsError> copy_at_or_above(int fd, int lowest) {
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, lowest);
    if (copy < 0) return common::Failure{last_os_error()};
    return UniqueFd(copy);
}

}  // namespace

common::Result<WatchedProcessTree, OsError> WatchedProcessTree::start(
    const std::string& program, std::vector<std::string> arguments, std::span<const int> passed) {
    // Every source lies above where the watchdog moves descriptors to.
    const int lowest = 5 + static_cast<int>(passed.size());
    int lifeline[2];
    if (::pipe2(lifeline, O_CLOEXEC) != 0) return common::Failure{last_os_error()};
    UniqueFd lifeline_read(lifeline[0]), client_end(lifeline[1]);
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return common::Failure{last_os_error()};
    UniqueFd report_read(report[0]), report_write(report[1]);
    const UniqueFd null_input(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    const UniqueFd null_output(::open("/dev/null", O_WRONLY | O_CLOEXEC));
    if (!null_input.valid() || !null_output.valid()) return common::Failure{last_os_error()};

    std::vector<UniqueFd> sources;
    for (const int fd :
         {null_input.get(), null_output.get(), lifeline_read.get(), report_write.get()}) {
        auto copy = copy_at_or_above(fd, lowest);
        if (!copy) return common::Failure{copy.error()};
        sources.push_back(std::move(*copy));
    }
    std::vector<int> passed_sources;
    for (const int fd : passed) {
        auto copy = copy_at_or_above(fd, lowest);
        if (!copy) return common::Failure{copy.error()};
        passed_sources.push_back(copy->get());
        sources.push_back(std::move(*copy));
    }

    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const std::optional<std::vector<int>> open_descriptors = list_open_descriptors();
    const WatchPlan plan{program.c_str(),  argv.data(),      client_end.get(),
                         sources[0].get(), sources[1].get(), sources[2].get(),
                         sources[3].get(), passed_sources,   &open_descriptors};

    sigset_t all, previous;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
    const pid_t watchdog = ::fork();
    if (watchdog == 0) watch(plan);
    const int fork_error = errno;
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (watchdog < 0) return common::Failure{os_error_from_code(fork_error)};

    sources.clear();
    report_write.reset();
    WatchedProcessTree tree(watchdog, std::move(client_end));
    if (const int error = read_exec_report(report_read.get()); error != 0) {
        tree.wait_or_end(std::chrono::milliseconds(0));
        return common::Failure{os_error_from_code(error)};
    }
    return tree;
}

WatchedProcessTree::WatchedProcessTree(WatchedProcessTree&& other) noexcept
    : watchdog_(std::exchange(other.watchdog_, -1)), lifeline_(std::move(other.lifeline_)) {}

WatchedProcessTree::~WatchedProcessTree() {
    wait_or_end(std::chrono::milliseconds(0));
}

void WatchedProcessTree::wait_or_end(std::chrono::milliseconds timeout) {
    if (watchdog_ < 0) return;
    // The watchdog ends once the program has ended and it has cleared what was left.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        const pid_t done = ::waitpid(watchdog_, nullptr, WNOHANG);
        if (done == watchdog_ || (done < 0 && errno != EINTR)) {
            watchdog_ = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    lifeline_.reset();
    reap(watchdog_);
    watchdog_ = -1;
}

}  // namespace platform
