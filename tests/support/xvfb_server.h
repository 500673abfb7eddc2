#pragma once
// A private Xvfb for tests: started on a free display number, stopped on destruction.

#include <string>

namespace test_support {

class XvfbServer {
  public:
    // `screen`: width x height x depth.
    explicit XvfbServer(const std::string& screen = "1024x768x24");
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;
    ~XvfbServer();

    bool running() const { return pid_ > 0 && !display_.empty(); }
    // ":N", for DISPLAY.
    const std::string& display() const { return display_; }

  private:
    int pid_ = -1;
    std::string display_;
};

}  // namespace test_support
