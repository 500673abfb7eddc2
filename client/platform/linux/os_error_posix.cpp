#include <cerrno>
#include <cstring>

#include "platform/os_error.h"

namespace platform {

OsError os_error_from_code(int code) {
    char buffer[256];
    // The GNU strerror_r returns the text, which may or may not live in `buffer`.
    std::string message = strerror_r(code, buffer, sizeof buffer);
    while (!message.empty() && std::strchr(" \t\r\n", message.back())) message.pop_back();
    return {code, std::move(message)};
}

OsError last_os_error() {
    return os_error_from_code(errno);
}

}  // namespace platform
