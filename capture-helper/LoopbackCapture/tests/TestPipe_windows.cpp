#include "TestPipe.h"

namespace {
HANDLE ReadHandle(std::intptr_t value) {
    return reinterpret_cast<HANDLE>(value);
}
}  // namespace

TestPipe::TestPipe() {
    HANDLE read = nullptr;
    if (!CreatePipe(&read, &writeEnd, nullptr, 1 << 20)) return;
    readEnd = reinterpret_cast<std::intptr_t>(read);
}

TestPipe::~TestPipe() {
    CloseHandle(writeEnd);
    CloseReadEnd();
}

void TestPipe::CloseReadEnd() {
    if (readEnd != -1) CloseHandle(ReadHandle(readEnd));
    readEnd = -1;
}

void TestPipe::ReadAvailable() {
    char chunk[4096];
    DWORD available = 0;
    while (readEnd != -1 &&
           PeekNamedPipe(ReadHandle(readEnd), nullptr, 0, nullptr, &available, nullptr) &&
           available > 0) {
        DWORD count = 0;
        if (!ReadFile(ReadHandle(readEnd), chunk,
                      sizeof chunk < available ? sizeof chunk : available, &count, nullptr) ||
            count == 0) {
            return;
        }
        bytes.append(chunk, count);
    }
}
