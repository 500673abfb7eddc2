#include <fcntl.h>
#include <unistd.h>

#include "TestPipe.h"
#include "descriptor_handle.h"

TestPipe::TestPipe() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return;
    ::fcntl(ends[0], F_SETFL, O_NONBLOCK);
    readEnd = ends[0];
    writeEnd = HandleFromDescriptor(ends[1]);
}

TestPipe::~TestPipe() {
    CloseHandle(writeEnd);
    CloseReadEnd();
}

void TestPipe::CloseReadEnd() {
    if (readEnd >= 0) ::close(static_cast<int>(readEnd));
    readEnd = -1;
}

void TestPipe::ReadAvailable() {
    char chunk[4096];
    ssize_t count = 0;
    while (readEnd >= 0 && (count = ::read(static_cast<int>(readEnd), chunk, sizeof chunk)) > 0) {
        bytes.append(chunk, static_cast<std::size_t>(count));
    }
}
