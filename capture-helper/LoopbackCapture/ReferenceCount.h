#pragma once
// A COM reference count that saturates: once it reaches 0x7FFFFFFF it neither rises nor
// falls, so an object whose count has run away is leaked rather than destroyed under a user.

#include <atomic>

#include "capture_platform.h"

class ReferenceCount {
  public:
    static constexpr LONG kSticky = 0x7FFFFFFF;

    explicit ReferenceCount(LONG initial = 1) : count(initial) {}

    // Each returns the new count; at the sticky value they return it, and one less, unchanged.
    LONG Increment() { return Step(+1); }
    LONG Decrement() { return Step(-1); }

    LONG Value() const { return count.load(); }

  private:
    LONG Step(LONG delta) {
        LONG current = count.load();
        for (;;) {
            if (current == kSticky) return kSticky + (delta < 0 ? -1 : 0);
            if (count.compare_exchange_weak(current, current + delta)) return current + delta;
        }
    }

    std::atomic<LONG> count;
};
