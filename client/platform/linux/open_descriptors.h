#pragma once
// Releasing the descriptors a child must not keep. A child forked from a threaded process may
// make no allocation before its exec, so the descriptors are listed before the fork; the child
// goes through that list only where the kernel cannot take a whole range at once (before 5.9 for
// a close, 5.11 for close-on-exec, or a filter that refuses the call). Going through every number
// up to the descriptor limit instead could take minutes where a container sets it near 10^9.

#include <optional>
#include <span>
#include <vector>

namespace platform {

// The descriptors open now, from /proc/self/fd; nothing when it cannot be read.
std::optional<std::vector<int>> list_open_descriptors();

enum class Release { OnExec, Now };

// In the child: closes, or marks close-on-exec, every descriptor from `first` on. `listed` is
// what list_open_descriptors found before the fork. False, with errno set, when the range call
// fails and there is no list. Async-signal-safe.
bool release_descriptors_from(int first, Release release,
                              const std::optional<std::vector<int>>& listed);

}  // namespace platform
