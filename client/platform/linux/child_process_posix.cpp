#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "platform/child_process.h"

extern char** environ;

namespace platform {

namespace {

// Owns one descriptor.
class Descriptor {
  public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        reset(other.release());
        return *this;
    }
    ~Descriptor() { reset(-1); }
    void reset(int fd) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

  private:
    int fd_;
};

// posix_spawn's file actions, destroyed with the scope.
class SpawnFileActions {
  public:
    SpawnFileActions() { ::posix_spawn_file_actions_init(&actions_); }
    SpawnFileActions(const SpawnFileActions&) = delete;
    SpawnFileActions& operator=(const SpawnFileActions&) = delete;
    ~SpawnFileActions() { ::posix_spawn_file_actions_destroy(&actions_); }
    posix_spawn_file_actions_t* get() { return &actions_; }

  private:
    posix_spawn_file_actions_t actions_;
};

}  // namespace

struct PipeReader::Handle {
    Descriptor fd;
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
    int status = 0;
    while (::waitpid(handle_->pid, &status, 0) < 0 && errno == EINTR) {
    }
    handle_->reaped = true;
}

std::uint32_t ChildProcess::id() const {
    return static_cast<std::uint32_t>(handle_->pid);
}

common::Result<SpawnedChild, OsError> spawn_with_output_pipe(const std::filesystem::path& program,
                                                             std::string_view argument) {
    int pipe_fds[2];
    // Close-on-exec, so that no other child inherits either end; dup2 onto descriptor 1
    // clears the flag for this child's copy.
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return common::Failure{last_os_error()};
    Descriptor read_end(pipe_fds[0]);
    Descriptor write_end(pipe_fds[1]);

    SpawnFileActions actions;
    ::posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_adddup2(actions.get(), write_end.get(), 1);
    ::posix_spawn_file_actions_addopen(actions.get(), 2, "/dev/null", O_WRONLY, 0);

    std::string program_text = program.string();
    std::string argument_text(argument);
    char* argv[] = {program_text.data(), argument_text.data(), nullptr};
    pid_t pid = -1;
    const int error =
        ::posix_spawn(&pid, program_text.c_str(), actions.get(), nullptr, argv, environ);
    if (error != 0) return common::Failure{os_error_from_code(error)};

    auto process = std::make_unique<ChildProcess::Handle>();
    process->pid = pid;
    auto reader = std::make_unique<PipeReader::Handle>();
    reader->fd = std::move(read_end);
    return SpawnedChild{ChildProcess(std::move(process)), PipeReader(std::move(reader))};
}

}  // namespace platform
