#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <thread>
#include <unordered_set>
#include <vector>

#include "descriptor_handle.h"
#include "kernel_objects_linux.h"

namespace linux_platform {

namespace {

std::unordered_set<KernelObject*>& LiveHandles() {
    static std::unordered_set<KernelObject*> handles;
    return handles;
}

}  // namespace

std::mutex& KernelLock() {
    static std::mutex lock;
    return lock;
}

File::~File() {
    ::close(descriptor);
}

KernelObject* Lookup(HANDLE handle) {
    const auto found = LiveHandles().find(static_cast<KernelObject*>(handle));
    if (found == LiveHandles().end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return *found;
}

HANDLE Register(KernelObject* object) {
    LiveHandles().insert(object);
    return object;
}

}  // namespace linux_platform

using namespace linux_platform;

HANDLE CreateEventExW(SECURITY_ATTRIBUTES*, PCWSTR, DWORD flags, DWORD) {
    auto* event = new Event((flags & CREATE_EVENT_MANUAL_RESET) != 0,
                            (flags & CREATE_EVENT_INITIAL_SET) != 0);
    const std::lock_guard guard(KernelLock());
    return Register(event);
}

BOOL SetEvent(HANDLE handle) {
    std::vector<WaitingItem> due;
    {
        const std::lock_guard guard(KernelLock());
        auto* event = dynamic_cast<Event*>(Lookup(handle));
        if (!event) return FALSE;
        if (!event->waitingItems.empty()) {
            // An auto-reset signal is consumed by the waiting item it releases.
            if (event->manualReset) event->signalled = true;
            due = TakeReleasedItems(*event);
        } else {
            event->signalled = true;
            event->changed.notify_all();
        }
    }
    for (const WaitingItem& item : due) PostResult(item.queueId, item.result);
    return TRUE;
}

DWORD WaitForSingleObjectEx(HANDLE handle, DWORD milliseconds, BOOL) {
    std::unique_lock guard(KernelLock());
    auto* event = dynamic_cast<Event*>(Lookup(handle));
    if (!event) return WAIT_FAILED;
    event->Retain();
    const auto isSignalled = [event] { return event->signalled; };
    bool signalled = true;
    if (milliseconds == INFINITE) {
        event->changed.wait(guard, isSignalled);
    } else {
        signalled =
            event->changed.wait_for(guard, std::chrono::milliseconds(milliseconds), isSignalled);
    }
    if (signalled && !event->manualReset) event->signalled = false;
    if (event->Drop()) delete event;
    return signalled ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

BOOL CloseHandle(HANDLE handle) {
    const std::lock_guard guard(KernelLock());
    KernelObject* object = Lookup(handle);
    if (!object) return FALSE;
    LiveHandles().erase(object);
    if (object->Drop()) delete object;
    return TRUE;
}

void Sleep(DWORD milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

HANDLE HandleFromDescriptor(int descriptor) {
    const std::lock_guard guard(KernelLock());
    return Register(new File(descriptor));
}

HANDLE GetStdHandle(DWORD which) {
    if (which != STD_OUTPUT_HANDLE) {
        SetLastError(ERROR_INVALID_HANDLE);
        return INVALID_HANDLE_VALUE;
    }
    // Like a Windows process started without one, a closed descriptor 1 has no handle.
    static const HANDLE standardOutput = ::fcntl(STDOUT_FILENO, F_GETFD) == -1
                                             ? nullptr
                                             : HandleFromDescriptor(::dup(STDOUT_FILENO));
    return standardOutput;
}

BOOL WriteFile(HANDLE handle, const void* buffer, DWORD bytesToWrite, DWORD* bytesWritten,
               OVERLAPPED*) {
    // Windows reports a write to a pipe without a reader as an error; so must we, instead of
    // letting SIGPIPE end the process.
    static std::once_flag ignorePipeSignal;
    std::call_once(ignorePipeSignal, [] { std::signal(SIGPIPE, SIG_IGN); });

    int descriptor = -1;
    {
        const std::lock_guard guard(KernelLock());
        auto* file = dynamic_cast<File*>(Lookup(handle));
        if (!file) return FALSE;
        descriptor = file->descriptor;
    }
    const auto* bytes = static_cast<const char*>(buffer);
    DWORD written = 0;
    while (written < bytesToWrite) {
        const ssize_t count = ::write(descriptor, bytes + written, bytesToWrite - written);
        if (count < 0) {
            if (errno == EINTR) continue;
            SetLastError(errno == EPIPE ? ERROR_NO_DATA : ERROR_WRITE_FAULT);
            if (bytesWritten) *bytesWritten = written;
            return FALSE;
        }
        written += static_cast<DWORD>(count);
    }
    if (bytesWritten) *bytesWritten = written;
    return TRUE;
}
