/*
 * Push evicts packets from the second one onward until the new packet fits or only the front is
 * left. A packet larger than the bound is still queued. Each evicted packet's own lost count is
 * carried forward.
 */
#include "packet_queue_linux.h"

#include <utility>

namespace linux_platform {

void PacketQueue::Push(Packet packet) {
    UINT32 lost = 0;
    // Example: bound 882 with two 441-frame packets queued and 441 more pushed. The second packet
    // is evicted, so the new one carries the flag and 441 lost frames.
    while (queuedFrames + packet.frames > bound && packets.size() > 1) {
        lost += packets[1].framesLostBefore + packets[1].frames;
        queuedFrames -= packets[1].frames;
        packets.erase(packets.begin() + 1);
    }
    if (lost > 0) {
        Packet& afterGap = packets.size() > 1 ? packets[1] : packet;
        afterGap.flags |= AUDCLNT_BUFFERFLAGS_DATA_DISCONTINUITY;
        afterGap.framesLostBefore += lost;
    }
    queuedFrames += packet.frames;
    packets.push_back(std::move(packet));
}

void PacketQueue::Pop() {
    queuedFrames -= packets.front().frames;
    packets.pop_front();
}

}  // namespace linux_platform
