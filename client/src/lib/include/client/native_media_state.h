#pragma once
// The client's one application-wide state: the running capture, if any.

#include <mutex>
#include <optional>

#include "platform/child_process.h"

namespace client {

// `lock` is the only lock of the client's own code; it is held while a capture process is
// stored, and while one is terminated and waited for. Nothing else is locked inside it.
struct NativeMediaState {
    std::mutex lock;
    std::optional<platform::ChildProcess> child;
};

// Terminates the stored capture (exit code 1), waits for it and closes its handles. Does
// nothing when no capture is stored. Does not wait for the reader thread, which ends by itself
// once the pipe is drained.
void stop(NativeMediaState& state);

}  // namespace client
