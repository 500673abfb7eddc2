// Nothing of the browser outlives the client: however the client ends, every process of its
// web view's browser ends with it, even one too busy to act on the end of its DevTools pipe. A
// page keeps its renderer busy, and the test stops every process of the browser, so that none of
// them can end by itself.

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/child_process.h"
#include "subreaper.h"

namespace {

// A guard against hangs, not a speed goal.
constexpr auto kTreeEndPatience = std::chrono::seconds(60);

std::string owner_line(platform::PipeReader& output) {
    std::string line;
    std::vector<std::uint8_t> byte(1);
    for (auto n = output.read(byte); n && *n == 1 && byte[0] != '\n'; n = output.read(byte))
        line += static_cast<char>(byte[0]);
    return line;
}

// The parent of every process, from /proc.
std::map<pid_t, pid_t> parents() {
    std::map<pid_t, pid_t> parent_of;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line) || line.rfind(')') == std::string::npos) continue;
        std::istringstream fields(line.substr(line.rfind(')') + 1));
        char state = 0;
        pid_t parent = 0;
        if (fields >> state >> parent) parent_of[std::stoi(name)] = parent;
    }
    return parent_of;
}

// Stops every process of Chromium's among the descendants of `ancestor`.
void stop_browser_processes(pid_t ancestor) {
    const auto parent_of = parents();
    for (const auto& [process, parent] : parent_of) {
        std::error_code unreadable;
        const auto program =
            std::filesystem::read_symlink("/proc/" + std::to_string(process) + "/exe", unreadable);
        if (program.string().find("chromium") == std::string::npos) continue;
        for (pid_t up = parent; up > 1; up = parent_of.count(up) ? parent_of.at(up) : 0) {
            if (up == ancestor) {
                ::kill(process, SIGSTOP);
                break;
            }
        }
    }
}

TEST(BrowserLifetime, EveryBrowserProcessEndsWithTheClientEvenWhenNoneCanAct) {
    ::unsetenv("DISPLAY");
    char folder[] = "/tmp/browser-lifetime-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    // Killed outright, asked to end, crashed.
    for (const int signal : {SIGKILL, SIGTERM, SIGSEGV}) {
        test_support::Subreaper subreaper;
        auto owner = platform::spawn_with_output_pipe(BROWSER_OWNER, folder);
        ASSERT_TRUE(owner) << owner.error().describe();
        // The page's request has come: its renderer is in the loop.
        ASSERT_EQ(owner_line(owner->output), "busy") << signal;
        stop_browser_processes(static_cast<pid_t>(owner->process.id()));
        ::kill(static_cast<pid_t>(owner->process.id()), signal);
        owner->process.wait();
        EXPECT_EQ(subreaper.reap_new_children(kTreeEndPatience), std::vector<std::string>())
            << signal;
    }
    std::filesystem::remove_all(folder);
}

}  // namespace
