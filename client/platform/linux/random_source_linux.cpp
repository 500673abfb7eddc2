#include <sys/random.h>

#include <cerrno>

#include "platform/random_source.h"

namespace platform {

common::Result<void, OsError> fill_random(std::span<std::uint8_t> buffer) {
    std::size_t filled = 0;
    while (filled < buffer.size()) {
        // Blocks only until the kernel's pool is first initialised; may return fewer bytes.
        const ssize_t got = ::getrandom(buffer.data() + filled, buffer.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return common::Failure{last_os_error()};
        }
        filled += static_cast<std::size_t>(got);
    }
    return {};
}

}  // namespace platform
