#pragma once
// A thread of its own for one job, with a chosen name and stack size, waited for at once.

#include <cstddef>
#include <functional>
#include <string_view>

#include "common/result.h"
#include "platform/os_error.h"

namespace platform {

// Runs `body` on a new thread named `name` with a stack of `stack_size` bytes and returns when
// it has ended. Fails, without running `body`, when the thread cannot be created. Where the
// system limits thread names (Linux: 15 bytes), the name is cut to fit.
common::Result<void, OsError> run_on_dedicated_thread(std::string_view name, std::size_t stack_size,
                                                      const std::function<void()>& body);

}  // namespace platform
