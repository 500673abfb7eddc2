#pragma once
// A pipe whose write end is a HANDLE for the capture object. Tests write less than the pipe
// holds, so writes never block; the bytes are read back without blocking.

#include <cstdint>
#include <string>

#include "capture_platform.h"

class TestPipe {
  public:
    TestPipe();
    ~TestPipe();
    TestPipe(const TestPipe&) = delete;
    TestPipe& operator=(const TestPipe&) = delete;

    HANDLE WriteEnd() const { return writeEnd; }
    // Makes later writes fail, as when the client stops reading.
    void CloseReadEnd();

    // Everything written so far.
    std::string Bytes() {
        ReadAvailable();
        return bytes;
    }
    // Polls until at least count bytes have arrived, for at most five seconds.
    std::string WaitForBytes(std::size_t count) {
        for (int i = 0; i < 500 && Bytes().size() < count; ++i) Sleep(10);
        return bytes;
    }

  private:
    void ReadAvailable();

    HANDLE writeEnd = nullptr;
    std::intptr_t readEnd = -1;
    std::string bytes;
};
