#pragma once
// The packets that wait for the drain, at most a bound of frames. While nobody drains, what
// arrives beyond the bound pushes out the oldest packets after the first (whose size
// GetNextPacketSize may have announced); the packet after such a gap carries the discontinuity
// flag and the number of frames lost before it. Not thread-safe: the owner locks.

#include <cstdint>
#include <deque>
#include <vector>

#include "capture_platform.h"

namespace linux_platform {

class PacketQueue {
  public:
    struct Packet {
        std::vector<int16_t> samples;  // interleaved; empty when silent
        UINT32 frames = 0;
        DWORD flags = 0;
        UINT32 framesLostBefore = 0;
    };

    explicit PacketQueue(UINT32 boundFrames) : bound(boundFrames) {}

    void Push(Packet packet);
    bool Empty() const { return packets.empty(); }
    Packet& Front() { return packets.front(); }
    void Pop();

  private:
    const UINT32 bound;
    std::deque<Packet> packets;
    UINT32 queuedFrames = 0;
};

}  // namespace linux_platform
