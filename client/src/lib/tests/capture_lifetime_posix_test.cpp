// A client asked to end by a signal it may handle stops its capture first, as a stop would: it
// kills its helper and reaps it, then ends by that signal. The test is a subreaper, so a helper
// that the client left behind, running or a zombie, would come to it.

#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture_lifetime.h"
#include "subreaper.h"

namespace {

std::string killed_by(int signal) {
    return "killed by signal " + std::to_string(signal);
}

// Sends the owner `signals` in order and reaps it; how it ended.
std::string end_owner(const OwnedCapture& owned, std::initializer_list<int> signals) {
    const auto owner = static_cast<pid_t>(owned.owner.id());
    for (const int signal : signals) ::kill(owner, signal);
    int status = 0;
    ::waitpid(owner, &status, 0);
    return WIFSIGNALED(status) ? killed_by(WTERMSIG(status))
                               : "exit status " + std::to_string(WEXITSTATUS(status));
}

TEST(CaptureLifetimePosix, AClientAskedToEndStopsItsHelperFirst) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        test_support::Subreaper subreaper;
        auto owned = start_capture_owner();
        ASSERT_TRUE(owned && owned->helper_id != 0) << signal;
        EXPECT_EQ(end_owner(*owned, {signal}), killed_by(signal));
        EXPECT_EQ(subreaper.new_children(), std::vector<pid_t>()) << signal;
    }
}

// nohup starts a program with SIGHUP ignored, a script's background job with SIGINT ignored:
// such a signal reaches the client and changes nothing, and the next one that it handles ends it
// as usual. (The lower-numbered signal is taken first when both are pending.)
TEST(CaptureLifetimePosix, ASignalTheClientWasStartedIgnoringStaysIgnored) {
    for (const int ignored : {SIGHUP, SIGINT}) {
        test_support::Subreaper subreaper;
        struct sigaction ignore {};
        struct sigaction previous {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(ignored, &ignore, &previous);
        auto owned = start_capture_owner();
        ::sigaction(ignored, &previous, nullptr);
        ASSERT_TRUE(owned && owned->helper_id != 0) << ignored;
        EXPECT_EQ(end_owner(*owned, {ignored, SIGTERM}), killed_by(SIGTERM)) << ignored;
        EXPECT_EQ(subreaper.new_children(), std::vector<pid_t>()) << ignored;
    }
}

}  // namespace
