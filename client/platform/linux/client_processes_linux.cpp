#include "client_processes.h"

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace platform {

namespace {

// The parent id from /proc/<pid>/stat; nothing for a process that is gone. The command name
// in parentheses may hold spaces and parentheses of its own, so the fields after it are found
// from the last ")".
std::optional<pid_t> parent_of(pid_t process) {
    std::ifstream stat("/proc/" + std::to_string(process) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return std::nullopt;
    const auto name_end = line.rfind(')');
    if (name_end == std::string::npos) return std::nullopt;
    std::istringstream fields(line.substr(name_end + 1));
    char state = 0;
    pid_t parent = 0;
    if (!(fields >> state >> parent)) return std::nullopt;
    return parent;
}

}  // namespace

bool ClientProcesses::contains(pid_t process) {
    std::vector<pid_t> walked;  // each has the answer found at the end of the walk
    bool found = false;
    pid_t current = process;
    // Process trees are shallow; the bound only guards against a /proc that changes under us.
    while (walked.size() < 4096) {
        if (current == client_) {
            found = true;
            break;
        }
        if (current <= 1) break;
        if (const auto known = known_.find(current); known != known_.end()) {
            found = known->second;
            break;
        }
        const std::optional<pid_t> parent = parent_of(current);
        walked.push_back(current);
        if (!parent) break;
        current = *parent;
    }
    for (const pid_t walked_process : walked) known_[walked_process] = found;
    return found;
}

}  // namespace platform
