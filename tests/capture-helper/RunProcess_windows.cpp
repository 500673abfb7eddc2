/*
 * Runs a program the way RunProcess_linux does, using CreateProcessW. It makes inheritable pipes
 * for output and error and builds one command line from the UTF-8 program and arguments, quoted
 * for the run time's splitter. Output and error are read at the same time. The exit code is read
 * after both pipes end.
 */
#include <windows.h>

#include <thread>

#include "RunProcess.h"

namespace {

// Each UTF-8 byte yields at most one UTF-16 unit, so size*2+1 is enough. If conversion fails, the
// length is 0 and the result is empty.
std::wstring Widen(const std::string& text) {
    std::wstring wide(text.size() * 2 + 1, L'\0');
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()),
                                           wide.data(), static_cast<int>(wide.size()));
    wide.resize(static_cast<std::size_t>(length));
    return wide;
}

// Quotes an argument the way the run time splits command lines.
std::wstring Quoted(const std::wstring& argument) {
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes need doubling only before a quote, plus one more to escape the quote itself.
        // For example, a\"b gives three backslashes and a quote, while a\b passes through
        // unchanged.
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, L'\\');
    return quoted + L"\"";
}

void ReadAll(HANDLE pipe, std::string& sink) {
    char chunk[4096];
    DWORD count = 0;
    while (ReadFile(pipe, chunk, sizeof chunk, &count, nullptr) && count > 0)
        sink.append(chunk, count);
}

}  // namespace

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& arguments,
                         StandardOutput output) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE outRead = nullptr, outWrite = nullptr, errRead = nullptr, errWrite = nullptr;
    CreatePipe(&outRead, &outWrite, &inherit, 0);
    CreatePipe(&errRead, &errWrite, &inherit, 0);
    // The read ends are made non-inheritable, so the child inherits only the write ends it is
    // handed.
    SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);

    std::wstring commandLine = Quoted(Widen(program));
    for (const std::string& argument : arguments) commandLine += L" " + Quoted(Widen(argument));

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    // A null handle leaves the child with no standard output in the Closed case.
    startup.hStdOutput = output == StandardOutput::Pipe ? outWrite : nullptr;
    startup.hStdError = errWrite;
    PROCESS_INFORMATION process{};
    ProcessResult result;
    const BOOL created = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0,
                                        nullptr, nullptr, &startup, &process);
    // Closing the parent's write copies lets ReadFile stop once the child's handles are gone.
    CloseHandle(outWrite);
    CloseHandle(errWrite);
    if (created) {
        // Error is read on a second thread while this one reads output. A child blocked writing to
        // a full error pipe therefore cannot stall the output read, or the other way round.
        std::thread errReader([&] { ReadAll(errRead, result.err); });
        ReadAll(outRead, result.out);
        errReader.join();
        WaitForSingleObject(process.hProcess, INFINITE);
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        result.exitCode = static_cast<int>(code);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    CloseHandle(outRead);
    CloseHandle(errRead);
    return result;
}
