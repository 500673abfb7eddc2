/*
 * Scans every numeric /proc entry once to build a parent-to-children map, then walks that map from
 * root with an explicit stack.
 */
#include "process_tree_linux.h"

#include <dirent.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace linux_platform {

namespace {

// The parent of pid from /proc/<pid>/stat; the command name in brackets may hold spaces.
pid_t ParentOf(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    // A process that exits before its stat is read yields parent 0, as does any line that fails to
    // parse.
    if (!std::getline(stat, line)) return 0;
    // rfind, not find, because the command name may itself contain ')' and only the last one
    // closes it.
    const std::size_t nameEnd = line.rfind(')');
    if (nameEnd == std::string::npos) return 0;
    char state = 0;
    int parent = 0;
    if (std::sscanf(line.c_str() + nameEnd + 1, " %c %d", &state, &parent) != 2) return 0;
    return parent;
}

}  // namespace

std::set<pid_t> ProcessTree(pid_t root) {
    std::multimap<pid_t, pid_t> children;
    if (DIR* proc = ::opendir("/proc")) {
        while (const dirent* entry = ::readdir(proc)) {
            char* end = nullptr;
            const long pid = std::strtol(entry->d_name, &end, 10);
            // Entries such as "self" fail the all-digits check and are skipped. A child whose stat
            // could not be read is filed under parent 0.
            if (*end == '\0' && pid > 0) children.emplace(ParentOf(static_cast<pid_t>(pid)), pid);
        }
        ::closedir(proc);
    }
    // root is in the result even when /proc shows no such process.
    std::set<pid_t> tree{root};
    std::vector<pid_t> pending{root};
    while (!pending.empty()) {
        const pid_t parent = pending.back();
        pending.pop_back();
        const auto [first, last] = children.equal_range(parent);
        for (auto child = first; child != last; ++child) {
            // A pid is pushed only when it is newly inserted, so each one is expanded at most
            // once.
            if (tree.insert(child->second).second) pending.push_back(child->second);
        }
    }
    return tree;
}

}  // namespace linux_platform
