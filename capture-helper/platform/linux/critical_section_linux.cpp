#include <mutex>
#include <new>

#include "capture_platform.h"

namespace {

std::recursive_mutex* MutexOf(CRITICAL_SECTION* section) {
    return std::launder(reinterpret_cast<std::recursive_mutex*>(section->storage));
}

}  // namespace

static_assert(sizeof(std::recursive_mutex) <= sizeof(CRITICAL_SECTION::storage));

BOOL InitializeCriticalSectionEx(CRITICAL_SECTION* section, DWORD, DWORD) {
    new (section->storage) std::recursive_mutex;
    return TRUE;
}

void EnterCriticalSection(CRITICAL_SECTION* section) {
    MutexOf(section)->lock();
}
void LeaveCriticalSection(CRITICAL_SECTION* section) {
    MutexOf(section)->unlock();
}
void DeleteCriticalSection(CRITICAL_SECTION* section) {
    MutexOf(section)->~recursive_mutex();
}
