#pragma once
// Handles on Linux: each HANDLE points to a reference-counted kernel object. CloseHandle
// gives up the handle's reference; a waiting work item holds one of its own on its event.
//
// Lock order: KernelLock() before any work queue's lock. Nothing calls out of this layer
// while holding KernelLock().

#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

#include "capture_platform.h"

namespace linux_platform {

std::mutex& KernelLock();

class KernelObject {
  public:
    KernelObject(const KernelObject&) = delete;
    KernelObject& operator=(const KernelObject&) = delete;
    virtual ~KernelObject() = default;

    // Both under KernelLock(); Drop returns true when the caller must delete the object.
    void Retain() { ++references; }
    bool Drop() { return --references == 0; }

  protected:
    KernelObject() = default;

  private:
    int references = 1;
};

// A waiting work item: fires its result once, the next time its event is signalled.
struct WaitingItem {
    MFWORKITEM_KEY key;
    DWORD queueId;
    IMFAsyncResult* result;
};

class Event final : public KernelObject {
  public:
    Event(bool manualResetEvent, bool initiallySignalled)
        : manualReset(manualResetEvent), signalled(initiallySignalled) {}

    const bool manualReset;
    // The rest is guarded by KernelLock().
    bool signalled;
    std::deque<WaitingItem> waitingItems;
    std::condition_variable changed;
};

class File final : public KernelObject {
  public:
    explicit File(int openDescriptor) : descriptor(openDescriptor) {}
    ~File() override;
    const int descriptor;
};

// The live object behind handle, or null (last error set) for a closed or foreign handle.
// Under KernelLock().
KernelObject* Lookup(HANDLE handle);
// Makes object a live handle. Under KernelLock().
HANDLE Register(KernelObject* object);

// Takes the waiting items that a signal of event releases: all of them for a manual-reset
// event, else the first. Under KernelLock(); the caller posts them after letting it go.
std::vector<WaitingItem> TakeReleasedItems(Event& event);

// Queues result to run its callback on queueId. Takes the queue's lock.
HRESULT PostResult(DWORD queueId, IMFAsyncResult* result);

}  // namespace linux_platform
