#include "common/termination_signals.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <thread>

namespace {

void note(int) {}

TEST(TerminationSignalsTest, IsIgnoredTellsTheCurrentDisposition) {
    struct sigaction previous {};
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGHUP, &ignore, &previous);
    EXPECT_TRUE(common::is_ignored(SIGHUP));
    struct sigaction handled {};
    handled.sa_handler = note;
    ::sigaction(SIGHUP, &handled, nullptr);
    EXPECT_FALSE(common::is_ignored(SIGHUP));
    ::sigaction(SIGHUP, &previous, nullptr);
}

// A handler that ends the process by its signal, as a program that stops its work first does:
// the handler must not run again, and the signal must not stay blocked where it was waited for.
TEST(TerminationSignalsTest, EndsTheProcessByTheSignalItselfOverAHandlerAndABlock) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        EXPECT_EXIT(
            {
                struct sigaction handled {};
                handled.sa_handler = note;
                ::sigaction(signal, &handled, nullptr);
                sigset_t only;
                sigemptyset(&only);
                sigaddset(&only, signal);
                ::pthread_sigmask(SIG_BLOCK, &only, nullptr);
                // Another thread, with the signal blocked as everywhere else.
                std::thread([signal] { common::end_by_default_action(signal); }).join();
            },
            testing::KilledBySignal(signal), "")
            << signal;
    }
}

}  // namespace
