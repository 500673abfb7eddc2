#pragma once
// The signals that ask a Linux process to end (SIGTERM, SIGINT, SIGHUP, SIGQUIT), for programs
// that handle them and then end as the signal would have ended them.

namespace common {

// Whether `signal` is ignored now. Asked before a program installs its own handler, this is how
// it was started: `nohup` ignores SIGHUP, a script's background job SIGINT and SIGQUIT, and such
// a signal must stay ignored.
bool is_ignored(int signal);

// Ends the process by the default action of `signal`, from the calling thread, even when a
// handler is installed or this thread or others block it. For signals whose default action ends
// the process.
[[noreturn]] void end_by_default_action(int signal);

}  // namespace common
