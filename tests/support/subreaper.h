#pragma once
// While a Subreaper lives, the test process is a subreaper: an orphan among the processes it
// started comes to it instead of to init, so that a test sees what a process left behind when it
// ended, running or a zombie.

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace test_support {

class Subreaper {
  public:
    Subreaper() : before_(children()) { ::prctl(PR_SET_CHILD_SUBREAPER, 1); }
    Subreaper(const Subreaper&) = delete;
    Subreaper& operator=(const Subreaper&) = delete;
    ~Subreaper() {
        end_new_children();
        ::prctl(PR_SET_CHILD_SUBREAPER, 0);
    }

    // The children that the test process has gained since, not yet reaped.
    std::vector<pid_t> new_children() const {
        std::vector<pid_t> gained;
        for (const pid_t child : children()) {
            if (std::find(before_.begin(), before_.end(), child) == before_.end())
                gained.push_back(child);
        }
        return gained;
    }

    // Reaps the new children as they end. Those still running after `patience` (a guard against
    // a hang, not a speed goal) are killed and reaped; returns their command lines.
    std::vector<std::string> reap_new_children(std::chrono::milliseconds patience) const {
        const auto deadline = std::chrono::steady_clock::now() + patience;
        for (;;) {
            std::vector<pid_t> running;
            for (const pid_t child : new_children()) {
                if (::waitpid(child, nullptr, WNOHANG) == 0) running.push_back(child);
            }
            if (running.empty()) return {};
            if (std::chrono::steady_clock::now() > deadline) {
                std::vector<std::string> survivors;
                for (const pid_t child : running) survivors.push_back(command_line(child));
                end_new_children();
                return survivors;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

  private:
    // Every thread's children: an orphan may come to any thread of the process.
    static std::vector<pid_t> children() {
        std::vector<pid_t> found;
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
            std::ifstream list(task.path() / "children");
            for (pid_t child = 0; list >> child;) found.push_back(child);
        }
        return found;
    }

    static std::string command_line(pid_t process) {
        std::ifstream file("/proc/" + std::to_string(process) + "/cmdline");
        std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        std::replace(text.begin(), text.end(), '\0', ' ');
        return std::to_string(process) + ": " + text.substr(0, 160);
    }

    // Kills and reaps the new children, and then the orphans each of them leaves, until none is
    // left.
    void end_new_children() const {
        for (auto gained = new_children(); !gained.empty(); gained = new_children()) {
            for (const pid_t child : gained) {
                ::kill(child, SIGKILL);
                ::waitpid(child, nullptr, 0);
            }
        }
    }

    std::vector<pid_t> before_;
};

}  // namespace test_support
