#pragma once
// Whether a process is the client or one of its descendants (the web view's browser and its
// helpers), from the parent ids in /proc. Each answer is remembered for the object's life, so
// an enumeration over many windows of few processes walks each ancestry once.

#include <sys/types.h>

#include <unordered_map>

namespace platform {

class ClientProcesses {
  public:
    explicit ClientProcesses(pid_t client) : client_(client) {}

    bool contains(pid_t process);

  private:
    pid_t client_;
    std::unordered_map<pid_t, bool> known_;
};

}  // namespace platform
