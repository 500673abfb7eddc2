// Console control on Linux: SIGINT is Ctrl+C, SIGQUIT Ctrl+Break and SIGHUP the closing of the
// console. The signals are blocked in the registering thread (and so in every thread it starts
// later) and taken by one watcher thread, which calls the handlers newest first, as Windows
// does. When none of them takes the event, and after any handler of a close, the signal's
// default action ends the process. A signal that the process was started ignoring (nohup, a
// script's background job) is left alone: blocked, it would reach the watcher all the same.
//
// The watcher thread is detached: it blocks in sigwait for the life of the process.

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <mutex>
#include <thread>
#include <vector>

#include "capture_platform.h"
#include "common/termination_signals.h"

namespace {

std::mutex handlersLock;
std::vector<PHANDLER_ROUTINE> handlers;

// Asked once, before the watcher starts: those not inherited as ignored.
const sigset_t& ConsoleSignals() {
    static const sigset_t signals = [] {
        sigset_t watched;
        sigemptyset(&watched);
        for (const int signal : {SIGINT, SIGQUIT, SIGHUP}) {
            if (!common::is_ignored(signal)) sigaddset(&watched, signal);
        }
        return watched;
    }();
    return signals;
}

DWORD ControlTypeOf(int signal) {
    switch (signal) {
        case SIGINT:
            return CTRL_C_EVENT;
        case SIGQUIT:
            return CTRL_BREAK_EVENT;
        default:
            return CTRL_CLOSE_EVENT;
    }
}

void Dispatch(int signal) {
    std::vector<PHANDLER_ROUTINE> current;
    {
        const std::lock_guard guard(handlersLock);
        current = handlers;
    }
    const DWORD controlType = ControlTypeOf(signal);
    for (auto handler = current.rbegin(); handler != current.rend(); ++handler) {
        if (!(*handler)(controlType)) continue;
        // As on Windows, a closed console ends the process once its handler has returned.
        if (controlType != CTRL_CLOSE_EVENT) return;
        break;
    }
    common::end_by_default_action(signal);
}

void WatchSignals() {
    const sigset_t& signals = ConsoleSignals();
    for (;;) {
        int signal = 0;
        if (sigwait(&signals, &signal) == 0) Dispatch(signal);
    }
}

}  // namespace

BOOL SetConsoleCtrlHandler(PHANDLER_ROUTINE handler, BOOL add) {
    static std::once_flag watcherStarted;
    std::call_once(watcherStarted, [] {
        if (sigisemptyset(&ConsoleSignals())) return;
        pthread_sigmask(SIG_BLOCK, &ConsoleSignals(), nullptr);
        std::thread(WatchSignals).detach();
    });
    const std::lock_guard guard(handlersLock);
    if (add) {
        handlers.push_back(handler);
        return TRUE;
    }
    const auto found = std::find(handlers.rbegin(), handlers.rend(), handler);
    if (found == handlers.rend()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    handlers.erase(std::next(found).base());
    return TRUE;
}
