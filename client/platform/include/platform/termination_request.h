#pragma once
// The requests to end the process that it may answer: SIGTERM, SIGINT and SIGHUP on Linux
// (a service manager, Ctrl+C, a closed terminal), the console control events on Windows
// (Ctrl+C, Ctrl+Break, a closed console) and, there, log-off and shut-down as the windows of
// the process hear them (WM_QUERYENDSESSION, WM_ENDSESSION).

#include <functional>

#include "common/result.h"
#include "platform/os_error.h"

namespace platform {

// From now on, such a request runs `before_exit` on a thread of the platform's own (for
// log-off and shut-down, the thread of the window that heard it), and then ends the process as
// it would have ended without it. A request that the process was started ignoring (Linux: a
// signal inherited as ignored) stays ignored. A later call replaces the function.
// Fails when the platform cannot watch for the requests; they then end the process at once.
common::Result<void, OsError> on_termination_request(std::function<void()> before_exit);

}  // namespace platform
