#include "client/native_media_state.h"

namespace client {

void stop(NativeMediaState& state) {
    std::lock_guard guard(state.lock);
    std::optional<platform::ChildProcess> child = std::exchange(state.child, std::nullopt);
    if (!child) return;
    child->terminate();
    child->wait();
    // Handles close as `child` goes out of scope, still under the lock.
}

}  // namespace client
