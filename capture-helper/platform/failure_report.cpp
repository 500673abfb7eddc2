#include "failure_report.h"

HRESULT HresultFromLastError(const char* file, int line, const char* function) {
    const DWORD error = GetLastError();
    if (error != ERROR_SUCCESS) return HRESULT_FROM_WIN32(error);
    const HRESULT hr = HRESULT_FROM_WIN32(ERROR_ASSERTION_FAILURE);
    ReportFailure(FailureKind::LogHr, file, line, function, hr);
    return hr;
}
