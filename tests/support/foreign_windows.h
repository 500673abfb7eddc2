#pragma once
// Top-level windows of another process, on the display named by DISPLAY: a test program opens
// them with chosen titles and kinds, so they carry that program's _NET_WM_PID, not ours.

#include <sys/types.h>

#include <cstdio>
#include <string>
#include <vector>

namespace test_support {

enum class WindowKind { Normal, Unmapped, OverrideRedirect, Tool };

struct ForeignWindow {
    WindowKind kind = WindowKind::Normal;
    std::string title;  // UTF-8
};

class ForeignWindows {
  public:
    // Returns once the program has opened every window (or failed to).
    explicit ForeignWindows(const std::vector<ForeignWindow>& windows);
    ForeignWindows(const ForeignWindows&) = delete;
    ForeignWindows& operator=(const ForeignWindows&) = delete;
    // Ends the program; its windows go with its X connection.
    ~ForeignWindows();

    bool ready() const { return ready_; }
    pid_t process_id() const { return pid_; }
    // The X window id of the window at `index` in the constructor's list.
    unsigned long window_id(std::size_t index) const { return ids_.at(index); }
    // Destroys that window; true once the program reports it gone.
    bool close(std::size_t index);

  private:
    pid_t pid_ = -1;
    int commands_ = -1;             // the program's standard input
    std::FILE* replies_ = nullptr;  // its standard output
    std::vector<unsigned long> ids_;
    bool ready_ = false;
};

}  // namespace test_support
