#pragma once
// A program that a test starts, in a process group of its own so that whatever it starts in
// turn ends with it, and which gets SIGTERM when the test process ends, however it ends. Standard input is /dev/null; standard output and standard error go to
// files of the test's choice (or /dev/null).

#include <sys/types.h>

#include <string>
#include <vector>

namespace test_support {

struct ProcessOutput {
    std::string standard_output = "/dev/null";  // a file path
    std::string standard_error = "/dev/null";
};

class TestProcess {
  public:
    // `environment` entries ("NAME=value") are added to, or replace, the test's own.
    TestProcess(const std::vector<std::string>& command, ProcessOutput output = {},
                const std::vector<std::string>& environment = {});
    TestProcess(const TestProcess&) = delete;
    TestProcess& operator=(const TestProcess&) = delete;
    // Ends the whole group with SIGTERM, then SIGKILL after a grace period.
    ~TestProcess();

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

  private:
    pid_t pid_ = -1;
};

// The first line that the file holds, waiting up to `patience_ms` for it to appear.
std::string first_line_of(const std::string& path, int patience_ms);

}  // namespace test_support
