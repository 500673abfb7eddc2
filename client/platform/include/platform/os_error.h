#pragma once
// An operating-system error as the client reports it: the system's message text for the
// code, then " (os error N)".

#include <string>

namespace platform {

struct OsError {
    int code = 0;
    std::string message;  // the system's text, trailing white space removed

    std::string describe() const { return message + " (os error " + std::to_string(code) + ")"; }
};

// The error of the calling thread's last failed system call (errno, or GetLastError on Windows).
OsError last_os_error();
OsError os_error_from_code(int code);

}  // namespace platform
