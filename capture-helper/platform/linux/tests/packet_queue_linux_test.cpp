// The packets that wait for the drain: within the bound nothing is lost; beyond it the oldest
// go, the first stays, and the packet after the gap says how much went.

#include <gtest/gtest.h>

#include <vector>

#include "packet_queue_linux.h"

namespace {

using linux_platform::PacketQueue;

struct Held {
    UINT32 frames;
    DWORD flags;
    UINT32 lostBefore;
    bool operator==(const Held&) const = default;
};

void PrintTo(const Held& held, std::ostream* out) {
    *out << "{" << held.frames << " frames, flags " << held.flags << ", " << held.lostBefore
         << " lost before}";
}

std::vector<Held> Drain(PacketQueue& queue) {
    std::vector<Held> held;
    for (; !queue.Empty(); queue.Pop()) {
        const PacketQueue::Packet& packet = queue.Front();
        held.push_back({packet.frames, packet.flags, packet.framesLostBefore});
    }
    return held;
}

TEST(PacketQueueTest, BeyondItsBoundTheOldestAfterTheFirstGoAndTheNextSaysHowMany) {
    constexpr DWORD kGap = AUDCLNT_BUFFERFLAGS_DATA_DISCONTINUITY;
    struct Case {
        const char* name;
        std::vector<UINT32> pushed;  // frames of each packet, nothing drained between
        std::vector<Held> held;
    };
    const Case cases[] = {
        {"up to the bound", {400, 400, 200}, {{400, 0, 0}, {400, 0, 0}, {200, 0, 0}}},
        {"one packet over", {400, 400, 400}, {{400, 0, 0}, {400, kGap, 400}}},
        {"a gap that grows", {400, 400, 400, 400, 400}, {{400, 0, 0}, {400, kGap, 1200}}},
        {"a gap before the newest", {400, 100, 100, 900}, {{400, 0, 0}, {900, kGap, 200}}},
        {"a packet alone over the bound", {100, 1500}, {{100, 0, 0}, {1500, 0, 0}}},
    };
    for (const Case& test : cases) {
        PacketQueue queue(1000);
        for (const UINT32 frames : test.pushed) queue.Push({{}, frames, 0});
        EXPECT_EQ(Drain(queue), test.held) << test.name;
    }
}

TEST(PacketQueueTest, WhatIsDrainedMakesRoom) {
    PacketQueue queue(1000);
    queue.Push({{}, 600, AUDCLNT_BUFFERFLAGS_SILENT});
    queue.Pop();
    queue.Push({{}, 600, 0});
    queue.Push({{}, 400, 0});
    EXPECT_EQ(Drain(queue), (std::vector<Held>{{600, 0, 0}, {400, 0, 0}}));
}

}  // namespace
