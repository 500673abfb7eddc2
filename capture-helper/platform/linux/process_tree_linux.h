#pragma once
// The process tree below a process, read from /proc.

#include <sys/types.h>

#include <set>

namespace linux_platform {

// root and every process that descends from it, as /proc shows them now.
std::set<pid_t> ProcessTree(pid_t root);

}  // namespace linux_platform
