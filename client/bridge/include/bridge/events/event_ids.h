#pragma once
// The application's event ids: one counter for every event name and web view.

#include <atomic>
#include <cstdint>

namespace bridge {

using EventId = std::uint32_t;

class EventIdCounter {
  public:
    // 0 first, then 1, and so on, wrapping to 0 after the largest id. Safe from any thread.
    EventId take() { return next_.fetch_add(1, std::memory_order_relaxed); }

  private:
    std::atomic<EventId> next_{0};
};

}  // namespace bridge
