#pragma once
// Failure reporting for the capture helper. A report becomes one line of text for an attached
// debugger and nothing else; fail-fast ends the process at once, without unwinding.

#include "capture_platform.h"

enum class FailureKind { ReturnHr, LogHr, FailFast };

// Reports hr when a debugger is attached; otherwise does nothing.
void ReportFailure(FailureKind kind, const char* file, int line, const char* function, HRESULT hr);

// Reports hr as "FailFast" and ends the process without tear-down.
[[noreturn]] void FailFast(const char* file, int line, const char* function, HRESULT hr);

// The thread's last error as an HRESULT. A failed call that left no last error is reported
// as "LogHr" and gives ERROR_ASSERTION_FAILURE's HRESULT.
HRESULT HresultFromLastError(const char* file = __builtin_FILE(), int line = __builtin_LINE(),
                             const char* function = __builtin_FUNCTION());

#define REPORT_FAILURE(kind, hr) ReportFailure((kind), __FILE__, __LINE__, __func__, (hr))

// Reports a failed hr as "ReturnHr" and returns it from the enclosing function.
#define RETURN_IF_FAILED(expression)                          \
    do {                                                      \
        const HRESULT failedHr_ = (expression);               \
        if (FAILED(failedHr_)) {                              \
            REPORT_FAILURE(FailureKind::ReturnHr, failedHr_); \
            return failedHr_;                                 \
        }                                                     \
    } while (false)

// Reports a failed hr as "ReturnHr" and goes on.
#define LOG_IF_FAILED(expression)                                                \
    do {                                                                         \
        const HRESULT loggedHr_ = (expression);                                  \
        if (FAILED(loggedHr_)) REPORT_FAILURE(FailureKind::ReturnHr, loggedHr_); \
    } while (false)

// Ends the process when a call on one of the capture's events returns FALSE.
#define FAIL_FAST_IF_WIN32_BOOL_FALSE(expression)                                          \
    do {                                                                                   \
        if (!(expression)) FailFast(__FILE__, __LINE__, __func__, HresultFromLastError()); \
    } while (false)
