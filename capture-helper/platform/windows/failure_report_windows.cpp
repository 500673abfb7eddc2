#include <cstdio>
#include <cwchar>

#include "failure_report.h"

namespace {

const wchar_t* KindName(FailureKind kind) {
    switch (kind) {
        case FailureKind::ReturnHr:
            return L"ReturnHr";
        case FailureKind::LogHr:
            return L"LogHr";
        case FailureKind::FailFast:
            return L"FailFast";
    }
    return L"";
}

}  // namespace

void ReportFailure(FailureKind kind, const char* file, int line, const char* function, HRESULT hr) {
    if (!IsDebuggerPresent()) return;
    wchar_t message[256] = L"";
    FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   static_cast<DWORD>(hr), 0, message, ARRAYSIZE(message), nullptr);
    wchar_t text[1024];
    std::swprintf(text, ARRAYSIZE(text), L"%hs(%d)\\Sonquill.exe!%hs: %ls tid(%lx) %08lX %ls\n",
                  file, line, function, KindName(kind), GetCurrentThreadId(),
                  static_cast<unsigned long>(hr), message);
    OutputDebugStringW(text);
}

void FailFast(const char* file, int line, const char* function, HRESULT hr) {
    ReportFailure(FailureKind::FailFast, file, line, function, hr);
    RaiseFailFastException(nullptr, nullptr, FAIL_FAST_GENERATE_EXCEPTION_ADDRESS);
    // RaiseFailFastException does not return; should it, nothing of the process may go on.
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(hr));
    __builtin_unreachable();
}
