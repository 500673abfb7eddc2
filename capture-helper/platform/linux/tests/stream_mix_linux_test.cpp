// The mix of the tree's streams: packets follow the data, late data is waited for, a stall
// keeps the timeline, and several streams are summed without losing or doubling a frame.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "stream_mix_linux.h"

namespace {

using linux_platform::StreamMix;

constexpr uint32_t kA = 1;
constexpr uint32_t kB = 2;
constexpr uint32_t kPeriod = StreamMix::kPeriodFrames;
constexpr int kBound = StreamMix::kStallTicks;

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

void Deliver(StreamMix& mix, uint32_t source, int base, int first, int count) {
    const std::vector<int16_t> samples = Frames(base, first, count);
    mix.Deliver(source, samples.data(), static_cast<std::size_t>(count));
}

void Ticks(StreamMix& mix, int count, bool onTime = true) {
    for (int i = 0; i < count; ++i) mix.Tick(onTime);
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

TEST(StreamMixTest, WhileNothingPlaysEachTickIsAPeriodOfSilence) {
    StreamMix mix;
    Ticks(mix, 3);
    const Output output = Take(mix);
    EXPECT_EQ(output.sizes, (std::vector<uint32_t>{kPeriod, kPeriod, kPeriod}));
    EXPECT_EQ(output.left, Zeros(3 * kPeriod));
}

TEST(StreamMixTest, WhatArrivesIsHandedOnAtOnceInPacketsOfAtMostAPeriod) {
    StreamMix mix;
    mix.Add(kA, false);
    Deliver(mix, kA, 1, 0, 220);
    EXPECT_EQ(Take(mix).sizes, (std::vector<uint32_t>{220}));
    Deliver(mix, kA, 1, 220, 600);
    const Output output = Take(mix);
    EXPECT_EQ(output.sizes, (std::vector<uint32_t>{kPeriod, 600 - kPeriod}));
    EXPECT_EQ(output.left, Values(1, 220, 600));
}

TEST(StreamMixTest, ASourceThatStartsJoinsAfterTheSilenceWithNothingLost) {
    StreamMix mix;
    mix.Add(kA, false);
    Ticks(mix, 2);
    Deliver(mix, kA, 1, 0, 300);
    EXPECT_EQ(Take(mix).left, Zeros(2 * kPeriod) + Values(1, 0, 300));
}

// The fault this guards against: a silent packet in the middle of a playing stream, followed
// by the late data, made the stream longer than the audio.
TEST(StreamMixTest, LateDataWithinTheBoundIsWaitedFor) {
    struct Case {
        const char* name;
        int ticks;
        bool onTime;
    };
    for (const Case& test : {Case{"on-time ticks up to the bound", kBound, true},
                             Case{"late ticks, however many", 100, false}}) {
        StreamMix mix;
        mix.Add(kA, false);
        Deliver(mix, kA, 1, 0, 220);
        Ticks(mix, test.ticks, test.onTime);
        Deliver(mix, kA, 1, 220, 2000);
        EXPECT_EQ(Take(mix).left, Values(1, 0, 2220)) << test.name;
    }
}

TEST(StreamMixTest, AStallBeyondTheBoundKeepsTheTimeline) {
    StreamMix mix;
    mix.Add(kA, false);
    Deliver(mix, kA, 1, 0, 441);
    // The tick that finds the stall and two more each hand on a period of silence.
    Ticks(mix, kBound + 3);
    // The late audio arrives: what stands for time already handed on is dropped.
    Deliver(mix, kA, 1, 441, 3000);
    const Output output = Take(mix);
    ASSERT_EQ(output.left.size(), 441u + 3000u);
    EXPECT_EQ(output.left, Values(1, 0, 441) + Zeros(3 * kPeriod) +
                               Values(1, 441 + 3 * kPeriod, 3000 - 3 * kPeriod));
}

TEST(StreamMixTest, AfterAStallLongerThanAnyBacklogNewDataJoinsAtTheFront) {
    StreamMix mix;
    mix.Add(kA, false);
    Deliver(mix, kA, 1, 0, 100);
    const int ticks = kBound + 1 + static_cast<int>(StreamMix::kMaxBacklogFrames / kPeriod) + 1;
    Ticks(mix, ticks);
    Take(mix);
    Deliver(mix, kA, 1, 100, 200);
    EXPECT_EQ(Take(mix).left, Values(1, 100, 200));
}

TEST(StreamMixTest, APausedSourceIsNotWaitedForAndResumesAtTheFront) {
    StreamMix mix;
    mix.Add(kA, false);
    Deliver(mix, kA, 1, 0, 100);
    mix.SetCorked(kA, true);
    Ticks(mix, 2);
    mix.SetCorked(kA, false);
    Deliver(mix, kA, 1, 100, 200);
    EXPECT_EQ(Take(mix).left, Values(1, 0, 100) + Zeros(2 * kPeriod) + Values(1, 100, 200));
}

TEST(StreamMixTest, AHoleInTheDataIsSilenceOfItsLength) {
    StreamMix mix;
    mix.Add(kA, false);
    Deliver(mix, kA, 1, 0, 100);
    mix.Deliver(kA, nullptr, 50);
    Deliver(mix, kA, 1, 150, 100);
    EXPECT_EQ(Take(mix).left, Values(1, 0, 100) + Zeros(50) + Values(1, 150, 100));
}

// Two streams of the tree, A (frame n is 1 + n) and B (frame n is 1000 + n). A plays first;
// B joins at the front, position 100, so output frame p is A's frame p plus B's frame p - 100:
// 901 + 2p.
std::vector<int> Sums(int first, int last) {
    std::vector<int> sums;
    for (int p = first; p < last; ++p) sums.push_back(901 + 2 * p);
    return sums;
}

void StartBoth(StreamMix& mix) {
    mix.Add(kA, false);
    mix.Add(kB, false);
    Deliver(mix, kA, 1, 0, 100);
    Deliver(mix, kB, 1000, 0, 100);
    EXPECT_EQ(Take(mix).left, Values(1, 0, 100));
}

TEST(StreamMixTest, TheMixWaitsForALateSourceSoNoFrameOfEitherIsLostOrDoubled) {
    StreamMix mix;
    StartBoth(mix);
    Deliver(mix, kA, 1, 100, 800);
    EXPECT_EQ(Take(mix).left, Sums(100, 200));
    Ticks(mix, kBound);
    EXPECT_TRUE(Take(mix).left.empty());
    Deliver(mix, kB, 1000, 100, 300);
    Deliver(mix, kB, 1000, 400, 500);
    EXPECT_EQ(Take(mix).left, Sums(200, 900));
}

TEST(StreamMixTest, AStalledSourceNoLongerHoldsTheOthersBack) {
    StreamMix mix;
    StartBoth(mix);
    // A plays on, B is silent through the bound and one tick more.
    for (int tick = 0; tick <= kBound; ++tick) {
        Deliver(mix, kA, 1, 100 + 10 * tick, 10);
        mix.Tick(true);
    }
    const int played = 100 + 10 * (kBound + 1);
    EXPECT_EQ(Take(mix).left, Sums(100, 200) + Values(1, 200, played - 200));
    // B's frames for time handed on are dropped; the rest lands on its own time.
    Deliver(mix, kB, 1000, 100, 500);
    Deliver(mix, kA, 1, played, 700 - played);
    EXPECT_EQ(Take(mix).left, Sums(played, 700));
}

TEST(StreamMixTest, ASourceThatEndsNoLongerHoldsTheOthersBack) {
    StreamMix mix;
    StartBoth(mix);
    Deliver(mix, kA, 1, 100, 300);
    EXPECT_EQ(Take(mix).left, Sums(100, 200));
    mix.Remove(kB);
    EXPECT_EQ(Take(mix).left, Values(1, 200, 200));
}

TEST(StreamMixTest, LoudSumsAreClipped) {
    StreamMix mix;
    StartBoth(mix);
    Deliver(mix, kA, 32000, 100, 100);
    EXPECT_EQ(Take(mix).left, std::vector<int>(100, INT16_MAX));
}

}  // namespace
