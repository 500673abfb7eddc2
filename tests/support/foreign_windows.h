#pragma once
// Top-level windows of another process, on the display named by DISPLAY: a test program opens
// them with chosen titles and kinds, so they carry that program's _NET_WM_PID, not ours.

#include <sys/types.h>

#include <cstdio>
#include <string>
#include <vector>

namespace test_support {

enum class WindowKind { Normal, Unmapped, OverrideRedirect, Tool };

// Whether the windows' process descends from the test process, as the web view's browser
// descends from the client, or is unrelated to it, as another program's is.
enum class Lineage { Unrelated, Descendant };

struct ForeignWindow {
    WindowKind kind = WindowKind::Normal;
    std::string title;  // UTF-8
};

class ForeignWindows {
  public:
    // Returns once the program has opened every window (or failed to).
    explicit ForeignWindows(const std::vector<ForeignWindow>& windows,
                            Lineage lineage = Lineage::Unrelated);
    ForeignWindows(const ForeignWindows&) = delete;
    ForeignWindows& operator=(const ForeignWindows&) = delete;
    // Ends the program once it has destroyed its windows.
    ~ForeignWindows();

    bool ready() const { return ready_; }
    // The process that owns the windows.
    pid_t process_id() const { return owner_; }
    // The X window id of the window at `index` in the constructor's list.
    unsigned long window_id(std::size_t index) const { return ids_.at(index); }
    // Destroys that window; true once the program reports it gone.
    bool close(std::size_t index);

  private:
    pid_t pid_ = -1;                // the program started, the owner's parent; reaped once it ends
    pid_t owner_ = -1;              // its fork that owns the windows
    int commands_ = -1;             // the program's standard input
    std::FILE* replies_ = nullptr;  // its standard output
    std::vector<unsigned long> ids_;
    bool ready_ = false;
};

}  // namespace test_support
