#include "common/termination_signals.h"

#include <signal.h>
#include <unistd.h>

namespace common {

bool is_ignored(int signal) {
    struct sigaction current {};
    return ::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

void end_by_default_action(int signal) {
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    ::sigaction(signal, &default_action, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    // raise sends the signal to this thread, which takes it on the way back from the call.
    ::raise(signal);
    // Only a signal whose default action lets the process go on comes back here.
    ::_exit(128 + signal);
}

}  // namespace common
