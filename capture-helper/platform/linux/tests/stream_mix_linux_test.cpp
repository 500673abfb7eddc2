// The mix of the tree's streams: packets follow the data (one packet for what the server handed
// over together), late data is waited for, a stall keeps the timeline, and several streams are
// summed without losing or doubling a frame.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "stream_mix_linux.h"

namespace {

using linux_platform::StreamMix;

constexpr uint32_t kA = 1;
constexpr uint32_t kB = 2;
constexpr uint32_t kPeriod = StreamMix::kPeriodFrames;
constexpr int kBound = StreamMix::kStallMicros / StreamMix::kPeriodMicros;  // in ticks

// Frames first..first+count of a source whose frame n is the value base + n, in both channels.
std::vector<int16_t> Frames(int base, int first, int count) {
    std::vector<int16_t> samples;
    for (int n = first; n < first + count; ++n) {
        samples.push_back(static_cast<int16_t>(base + n));
        samples.push_back(static_cast<int16_t>(base + n));
    }
    return samples;
}

// The packets handed on: their sizes and their left channel, silent packets as zeros.
struct Output {
    std::vector<uint32_t> sizes;
    std::vector<int> left;
};

Output Take(StreamMix& mix) {
    Output output;
    for (const StreamMix::Packet& packet : mix.TakePackets()) {
        output.sizes.push_back(packet.frames);
        for (uint32_t i = 0; i < packet.frames; ++i) {
            output.left.push_back(packet.samples.empty() ? 0 : packet.samples[2 * i]);
        }
        if (!packet.samples.empty()) {
            EXPECT_EQ(packet.samples.size(), 2u * packet.frames);
        }
    }
    return output;
}

// What the output holds of such a source's frames first..first+count.
std::vector<int> Values(int base, int first, int count) {
    std::vector<int> values;
    for (int n = first; n < first + count; ++n) values.push_back(base + n);
    return values;
}

std::vector<int> Zeros(int count) {
    return std::vector<int>(static_cast<std::size_t>(count), 0);
}

std::vector<int> operator+(std::vector<int> first, const std::vector<int>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// Two streams of the tree, A (frame n is 1 + n) and B (frame n is 1000 + n). A plays first;
// B joins at the front, position 100, so output frame p is A's frame p plus B's frame p - 100:
// 901 + 2p.
std::vector<int> Sums(int first, int last) {
    std::vector<int> sums;
    for (int p = first; p < last; ++p) sums.push_back(901 + 2 * p);
    return sums;
}

// The mix on a clock of its own, which the ticks move on by a period each.
class StreamMixTest : public ::testing::Test {
  protected:
    // A piece of what the server hands over, without handing it on.
    void Piece(uint32_t source, int base, int first, int count) {
        const std::vector<int16_t> samples = Frames(base, first, count);
        mix.Deliver(source, samples.data(), static_cast<std::size_t>(count), now);
    }
    // A delivery of one piece.
    void Deliver(uint32_t source, int base, int first, int count) {
        Piece(source, base, first, count);
        mix.HandOn();
    }
    void Ticks(int count, bool onTime = true) {
        for (int i = 0; i < count; ++i) {
            now += StreamMix::kPeriodMicros;
            mix.Tick(now, onTime);
        }
    }

    // A plays first; B joins at the front, at position 100.
    void StartBoth() {
        mix.Add(kA, false);
        mix.Add(kB, false);
        Deliver(kA, 1, 0, 100);
        Deliver(kB, 1000, 0, 100);
        EXPECT_EQ(Take(mix).left, Values(1, 0, 100));
    }

    StreamMix mix;
    uint64_t now = 1'000'000;
};

TEST_F(StreamMixTest, WhileNothingPlaysEachTickIsAPeriodOfSilence) {
    Ticks(3);
    const Output output = Take(mix);
    EXPECT_EQ(output.sizes, (std::vector<uint32_t>{kPeriod, kPeriod, kPeriod}));
    EXPECT_EQ(output.left, Zeros(3 * kPeriod));
}

TEST_F(StreamMixTest, WhatArrivesIsHandedOnAtOnceInPacketsOfAtMostAPeriod) {
    mix.Add(kA, false);
    Deliver(kA, 1, 0, 220);
    EXPECT_EQ(Take(mix).sizes, (std::vector<uint32_t>{220}));
    Deliver(kA, 1, 220, 600);
    const Output output = Take(mix);
    EXPECT_EQ(output.sizes, (std::vector<uint32_t>{kPeriod, 600 - kPeriod}));
    EXPECT_EQ(output.left, Values(1, 220, 600));
}

// The server hands a block over in pieces (a piece ends where a block of the player's ends):
// what it hands over together goes out as one packet of at most a period, at once.
TEST_F(StreamMixTest, WhatTheServerHandsOverTogetherGoesOutAsOnePacket) {
    struct Case {
        const char* name;
        std::vector<std::vector<int>> deliveries;  // the pieces of each, in frames
        std::vector<uint32_t> packets;
    };
    const Case cases[] = {
        {"a block in two pieces", {{215, 9}}, {224}},
        {"a block in three pieces", {{9, 11, 209}}, {229}},
        {"less than a period does not wait for more", {{9}}, {9}},
        {"a delivery longer than a period", {{300, 300}}, {kPeriod, 600 - kPeriod}},
        {"one delivery after another", {{215, 9}, {200, 21}, {441}}, {224, 221, kPeriod}},
    };
    for (const Case& test : cases) {
        mix = StreamMix();
        mix.Add(kA, false);
        std::vector<uint32_t> packets;
        std::vector<int> left;
        int frames = 0;
        for (const std::vector<int>& delivery : test.deliveries) {
            for (const int piece : delivery) {
                Piece(kA, 1, frames, piece);
                frames += piece;
            }
            EXPECT_TRUE(mix.TakePackets().empty()) << test.name;
            mix.HandOn();
            const Output output = Take(mix);
            packets.insert(packets.end(), output.sizes.begin(), output.sizes.end());
            left.insert(left.end(), output.left.begin(), output.left.end());
        }
        EXPECT_EQ(packets, test.packets) << test.name;
        EXPECT_EQ(left, Values(1, 0, frames)) << test.name;
    }
}

TEST_F(StreamMixTest, PiecesOfSeveralStreamsHandedOverTogetherGoOutAsOnePacket) {
    StartBoth();
    Piece(kA, 1, 100, 90);
    Piece(kB, 1000, 100, 100);
    Piece(kA, 1, 190, 10);
    mix.HandOn();
    const Output output = Take(mix);
    EXPECT_EQ(output.sizes, (std::vector<uint32_t>{100}));
    EXPECT_EQ(output.left, Sums(100, 200));
}

// While data flows the owner's clock wakes only when a source would stall.
TEST_F(StreamMixTest, WhileDataFlowsTheNextTickIsDueWhenTheFirstSourceWouldStall) {
    mix.Add(kA, false);
    EXPECT_FALSE(mix.Flowing());
    Deliver(kA, 1, 0, 100);
    ASSERT_TRUE(mix.Flowing());
    EXPECT_EQ(mix.StallDue(), now + StreamMix::kStallMicros + 1);
    mix.Tick(mix.StallDue() - 1, true);
    EXPECT_TRUE(mix.Flowing());
    now += StreamMix::kPeriodMicros;
    Deliver(kA, 1, 100, 100);
    EXPECT_EQ(mix.StallDue(), now + StreamMix::kStallMicros + 1);
    // A late tick stalls nothing; an on-time one hands on a period of silence.
    mix.Tick(mix.StallDue(), false);
    EXPECT_TRUE(mix.Flowing());
    EXPECT_EQ(Take(mix).left, Values(1, 0, 200));
    mix.Tick(mix.StallDue(), true);
    EXPECT_FALSE(mix.Flowing());
    EXPECT_EQ(Take(mix).left, Zeros(kPeriod));
}

TEST_F(StreamMixTest, ASourceThatStartsJoinsAfterTheSilenceWithNothingLost) {
    mix.Add(kA, false);
    Ticks(2);
    Deliver(kA, 1, 0, 300);
    EXPECT_EQ(Take(mix).left, Zeros(2 * kPeriod) + Values(1, 0, 300));
}

// The fault this guards against: a silent packet in the middle of a playing stream, followed
// by the late data, made the stream longer than the audio.
TEST_F(StreamMixTest, LateDataWithinTheBoundIsWaitedFor) {
    struct Case {
        const char* name;
        int ticks;
        bool onTime;
    };
    for (const Case& test : {Case{"on-time ticks up to the bound", kBound, true},
                             Case{"late ticks, however many", 100, false}}) {
        mix = StreamMix();
        mix.Add(kA, false);
        Deliver(kA, 1, 0, 220);
        Ticks(test.ticks, test.onTime);
        Deliver(kA, 1, 220, 2000);
        EXPECT_EQ(Take(mix).left, Values(1, 0, 2220)) << test.name;
        EXPECT_EQ(mix.TakeDroppedFrames(), 0u) << test.name;
    }
}

TEST_F(StreamMixTest, AStallBeyondTheBoundKeepsTheTimeline) {
    mix.Add(kA, false);
    Deliver(kA, 1, 0, 441);
    // The tick that finds the stall and two more each hand on a period of silence.
    Ticks(kBound + 3);
    // The late audio arrives: what stands for time already handed on is dropped.
    Deliver(kA, 1, 441, 3000);
    const Output output = Take(mix);
    ASSERT_EQ(output.left.size(), 441u + 3000u);
    EXPECT_EQ(output.left, Values(1, 0, 441) + Zeros(3 * kPeriod) +
                               Values(1, 441 + 3 * kPeriod, 3000 - 3 * kPeriod));
    EXPECT_EQ(mix.TakeDroppedFrames(), 3u * kPeriod);
    EXPECT_EQ(mix.TakeDroppedFrames(), 0u);
}

TEST_F(StreamMixTest, AfterAStallLongerThanAnyBacklogNewDataJoinsAtTheFront) {
    mix.Add(kA, false);
    Deliver(kA, 1, 0, 100);
    const int ticks = kBound + 1 + static_cast<int>(StreamMix::kMaxBacklogFrames / kPeriod) + 1;
    Ticks(ticks);
    Take(mix);
    Deliver(kA, 1, 100, 200);
    EXPECT_EQ(Take(mix).left, Values(1, 100, 200));
}

TEST_F(StreamMixTest, APausedSourceIsNotWaitedForAndResumesAtTheFront) {
    mix.Add(kA, false);
    Deliver(kA, 1, 0, 100);
    mix.SetCorked(kA, true);
    Ticks(2);
    mix.SetCorked(kA, false);
    Deliver(kA, 1, 100, 200);
    EXPECT_EQ(Take(mix).left, Values(1, 0, 100) + Zeros(2 * kPeriod) + Values(1, 100, 200));
}

TEST_F(StreamMixTest, AHoleInTheDataIsSilenceOfItsLength) {
    mix.Add(kA, false);
    Deliver(kA, 1, 0, 100);
    mix.Deliver(kA, nullptr, 50, now);
    Deliver(kA, 1, 150, 100);
    EXPECT_EQ(Take(mix).left, Values(1, 0, 100) + Zeros(50) + Values(1, 150, 100));
}

TEST_F(StreamMixTest, TheMixWaitsForALateSourceSoNoFrameOfEitherIsLostOrDoubled) {
    StartBoth();
    Deliver(kA, 1, 100, 800);
    EXPECT_EQ(Take(mix).left, Sums(100, 200));
    Ticks(kBound);
    EXPECT_TRUE(Take(mix).left.empty());
    Deliver(kB, 1000, 100, 300);
    Deliver(kB, 1000, 400, 500);
    EXPECT_EQ(Take(mix).left, Sums(200, 900));
}

TEST_F(StreamMixTest, AStalledSourceNoLongerHoldsTheOthersBack) {
    StartBoth();
    // A plays on, B is silent through the bound and one tick more.
    for (int tick = 0; tick <= kBound; ++tick) {
        Deliver(kA, 1, 100 + 10 * tick, 10);
        Ticks(1);
    }
    const int played = 100 + 10 * (kBound + 1);
    EXPECT_EQ(Take(mix).left, Sums(100, 200) + Values(1, 200, played - 200));
    // B's frames for time handed on are dropped; the rest lands on its own time.
    Deliver(kB, 1000, 100, 500);
    EXPECT_EQ(mix.TakeDroppedFrames(), static_cast<uint64_t>(played - 200));
    Deliver(kA, 1, played, 700 - played);
    EXPECT_EQ(Take(mix).left, Sums(played, 700));
}

TEST_F(StreamMixTest, ASourceThatEndsNoLongerHoldsTheOthersBack) {
    StartBoth();
    Deliver(kA, 1, 100, 300);
    EXPECT_EQ(Take(mix).left, Sums(100, 200));
    mix.Remove(kB);
    EXPECT_EQ(Take(mix).left, Values(1, 200, 200));
}

TEST_F(StreamMixTest, LoudSumsAreClipped) {
    StartBoth();
    Deliver(kA, 32000, 100, 100);
    EXPECT_EQ(Take(mix).left, std::vector<int>(100, INT16_MAX));
}

}  // namespace
