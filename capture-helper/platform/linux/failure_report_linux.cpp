// A report is meant for a debugger only. Linux has no debug-output channel, so an attached
// tracer sees the text as the argument of DebuggerReport, where it can set a breakpoint.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "failure_report.h"

namespace {

bool IsDebuggerPresent() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("TracerPid:", 0) == 0) return std::stol(line.substr(10)) != 0;
    }
    return false;
}

}  // namespace

extern "C" [[gnu::noinline]] void DebuggerReport(const char* text) {
    asm volatile("" : : "r"(text) : "memory");
}

void ReportFailure(FailureKind kind, const char* file, int line, const char* function, HRESULT hr) {
    if (!IsDebuggerPresent()) return;
    static constexpr const char* kKindNames[] = {"ReturnHr", "LogHr", "FailFast"};
    char text[512];
    std::snprintf(text, sizeof text, "%s(%d)\\Sonquill!%s: %s tid(%lx) %08X\n", file, line,
                  function, kKindNames[static_cast<int>(kind)],
                  static_cast<unsigned long>(gettid()), static_cast<unsigned>(hr));
    DebuggerReport(text);
}

void FailFast(const char* file, int line, const char* function, HRESULT hr) {
    ReportFailure(FailureKind::FailFast, file, line, function, hr);
    std::abort();
}
