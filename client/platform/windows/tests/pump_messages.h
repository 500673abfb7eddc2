#pragma once
// Serves the test thread's messages, as its event loop would.

#include <windows.h>

#include <chrono>

namespace platform::webview2 {

// Until `done` holds, or ten seconds have passed (false then).
template <class Done>
bool pump_until(Done done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        if (!done()) MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
    return true;
}

}  // namespace platform::webview2
