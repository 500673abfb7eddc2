#include "test_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

extern char** environ;

namespace test_support {

namespace {

std::vector<std::string> merged_environment(const std::vector<std::string>& added) {
    std::vector<std::string> merged;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        bool replaced = false;
        for (const std::string& wanted : added) replaced |= wanted.rfind(name + "=", 0) == 0;
        if (!replaced) merged.push_back(text);
    }
    merged.insert(merged.end(), added.begin(), added.end());
    return merged;
}

std::vector<char*> pointers(std::vector<std::string>& words) {
    std::vector<char*> result;
    for (std::string& word : words) result.push_back(word.data());
    result.push_back(nullptr);
    return result;
}

bool wait_with_grace(pid_t pid, std::chrono::milliseconds grace) {
    const auto deadline = std::chrono::steady_clock::now() + grace;
    while (std::chrono::steady_clock::now() < deadline) {
        const pid_t done = waitpid(pid, nullptr, WNOHANG);
        if (done == pid || (done < 0 && errno != EINTR)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

}  // namespace

TestProcess::TestProcess(const std::vector<std::string>& command, ProcessOutput output,
                         const std::vector<std::string>& environment) {
    std::vector<std::string> argv_words = command;
    std::vector<std::string> env_words = merged_environment(environment);
    auto argv = pointers(argv_words);
    auto envp = pointers(env_words);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        // Only calls that are safe between fork and exec. The child ends with the test, even
        // when the test crashes.
        setpgid(0, 0);
        if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != parent) _exit(127);
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(output.standard_output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(output.standard_error.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 ||
            dup2(err, 2) < 0) {
            _exit(127);
        }
        execvpe(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    if (pid > 0) {
        setpgid(pid, pid);  // also here, so that the group exists before anyone signals it
        pid_ = pid;
    }
}

TestProcess::~TestProcess() {
    if (pid_ <= 0) return;
    kill(-pid_, SIGTERM);
    if (!wait_with_grace(pid_, std::chrono::seconds(10))) {
        kill(-pid_, SIGKILL);
        while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    // What the group leader left behind.
    kill(-pid_, SIGKILL);
}

std::string first_line_of(const std::string& path, int patience_ms) {
    for (int waited = 0; waited <= patience_ms; waited += 50) {
        std::ifstream file(path);
        std::string line;
        if (std::getline(file, line) && file) return line;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return "";
}

}  // namespace test_support
