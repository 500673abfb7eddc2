#include <windows.h>
// windows.h first: bcrypt.h needs its types.
#include <bcrypt.h>

#include <algorithm>
#include <limits>

#include "platform/random_source.h"

namespace platform {

namespace {

// bcryptprimitives.dll's generator, as documented; mingw-w64 does not declare it.
using ProcessPrngFunction = BOOL(WINAPI*)(PBYTE data, SIZE_T size);

// Looked up once. Windows 10 and later have it; where the DLL or the export is missing (older
// systems, and Wine 8, which has no bcryptprimitives.dll) the caller falls back to the
// system-preferred generator of bcrypt.dll.
ProcessPrngFunction process_prng() {
    static const ProcessPrngFunction function = [] {
        HMODULE module =
            ::LoadLibraryExW(L"bcryptprimitives.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (module == nullptr) return ProcessPrngFunction{nullptr};
        return reinterpret_cast<ProcessPrngFunction>(
            reinterpret_cast<void*>(::GetProcAddress(module, "ProcessPrng")));
    }();
    return function;
}

}  // namespace

common::Result<void, OsError> fill_random(std::span<std::uint8_t> buffer) {
    if (const auto prng = process_prng()) {
        // Documented never to fail; it returns TRUE always.
        prng(buffer.data(), buffer.size());
        return {};
    }
    std::size_t filled = 0;
    while (filled < buffer.size()) {
        const ULONG chunk = static_cast<ULONG>(
            std::min<std::size_t>(buffer.size() - filled, std::numeric_limits<ULONG>::max()));
        const NTSTATUS status = ::BCryptGenRandom(nullptr, buffer.data() + filled, chunk,
                                                  BCRYPT_USE_SYSTEM_PREFERRED_RNG);
        if (status < 0) {
            return common::Failure{OsError{static_cast<int>(status), "BCryptGenRandom failed"}};
        }
        filled += chunk;
    }
    return {};
}

}  // namespace platform
