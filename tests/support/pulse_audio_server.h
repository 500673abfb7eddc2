#pragma once
// A private PulseAudio server for tests: a null sink, its socket in a runtime folder of its
// own, anonymous clients allowed (only this user can reach the folder). Stopped on destruction.

#include <memory>
#include <string>

#include "test_process.h"

namespace test_support {

class PulseAudioServer {
  public:
    // `runtime_folder` must exist; clients find the server through XDG_RUNTIME_DIR set to it.
    explicit PulseAudioServer(std::string runtime_folder);

    bool running() const { return running_; }
    const std::string& runtime_folder() const { return runtime_folder_; }

  private:
    std::string runtime_folder_;
    std::unique_ptr<TestProcess> process_;
    bool running_ = false;
};

}  // namespace test_support
