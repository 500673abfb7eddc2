#pragma once
// A program started under a watchdog of its own, so that nothing it starts outlives the client,
// however the client ends (a clean close, a signal, SIGKILL, a crash) and however busy or stuck
// the program is.
//
// The watchdog is a child of the client and a subreaper: every process that the program starts,
// and each of theirs, stays among its descendants when its own parent goes (a helper that forks
// twice to leave its parent included). It holds the read end of a pipe whose only write end the
// client keeps; the pipe ends when the client lets go of that end or ends in any way. The
// watchdog then kills all its descendants and reaps them, and ends. It does the same when the
// program ends by itself, so that nothing the program left running stays behind. Should the
// watchdog itself be killed, the program dies with it (the parent-death signal).

#include <sys/types.h>

#include <chrono>
#include <span>
#include <string>
#include <vector>

#include "common/result.h"
#include "platform/os_error.h"
#include "unique_fd.h"

namespace platform {

class WatchedProcessTree {
  public:
    // Starts `program` with `arguments` (the first is its name) and the client's environment,
    // standard streams on the null device, and the descriptors `passed` as 3, 4 and on, in that
    // order; no other descriptor of the client's. Fails when the program cannot be started.
    static common::Result<WatchedProcessTree, OsError> start(const std::string& program,
                                                             std::vector<std::string> arguments,
                                                             std::span<const int> passed);

    WatchedProcessTree(WatchedProcessTree&& other) noexcept;
    WatchedProcessTree& operator=(WatchedProcessTree&&) = delete;
    WatchedProcessTree(const WatchedProcessTree&) = delete;
    ~WatchedProcessTree();

    // Waits up to `timeout` for the program to end by itself, then ends it. Either way, when
    // this returns, the program and every process it started have ended and been reaped.
    void wait_or_end(std::chrono::milliseconds timeout);

  private:
    WatchedProcessTree(pid_t watchdog, UniqueFd lifeline)
        : watchdog_(watchdog), lifeline_(std::move(lifeline)) {}
    pid_t watchdog_ = -1;
    UniqueFd lifeline_;  // the write end; never written, only closed
};

}  // namespace platform
