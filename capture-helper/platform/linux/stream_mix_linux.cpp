/*
 * Each source keeps a cursor on the shared timeline. Mix adds its samples into sums, which begins
 * at handedOn, and EmitUpTo clamps sums into packets of at most a period, advancing handedOn.
 * HandOn emits up to the lowest flowing cursor, so one late source holds everything back. An
 * on-time Tick turns overdue flowing sources into Stalled or Joining, and when none flows it adds
 * one period of silence. The owner drains the results through TakePackets and TakeDroppedFrames.
 */
#include "stream_mix_linux.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace linux_platform {

void StreamMix::Add(uint32_t source, bool corked) {
    sources[source].corked = corked;
}

void StreamMix::Remove(uint32_t source) {
    sources.erase(source);
    // The mix no longer waits for it.
    HandOn();
}

void StreamMix::SetCorked(uint32_t source, bool corked) {
    const auto found = sources.find(source);
    if (found == sources.end()) return;
    // Only a change from playing to paused resets the flow to Joining. Resuming leaves the flow as
    // it is, so the next Deliver places the source at the front.
    if (corked && !found->second.corked) found->second.flow = Flow::Joining;
    found->second.corked = corked;
}

void StreamMix::Deliver(uint32_t id, const int16_t* samples, std::size_t frames, uint64_t now) {
    const auto found = sources.find(id);
    if (found == sources.end()) return;
    Source& source = found->second;
    // A stalled source more than a second behind handedOn rejoins at the front. With a shorter lag
    // it keeps its cursor, and Mix drops its backlog.
    if (source.flow == Flow::Stalled && source.cursor + kMaxBacklogFrames < handedOn) {
        source.flow = Flow::Joining;
    }
    // Nothing it delivers is lost: it starts where the others are.
    if (source.flow == Flow::Joining) source.cursor = std::max(source.cursor, Front());
    source.flow = Flow::Flowing;
    source.lastData = now;
    if (samples) {
        Mix(source, samples, frames);
    } else {
        source.cursor += frames;
    }
}

void StreamMix::Tick(uint64_t now, bool onTime) {
    for (auto& [id, source] : sources) {
        // A corked source goes to Joining rather than Stalled, because it owed no data.
        if (source.flow != Flow::Flowing || !onTime || now <= source.Due()) continue;
        source.flow = source.corked ? Flow::Joining : Flow::Stalled;
    }
    if (Flowing()) {
        // The mix no longer waits for a source that stalled.
        HandOn();
    } else {
        // Nothing of the tree plays: the timeline runs on the clock.
        EmitUpTo(handedOn + kPeriodFrames);
    }
}

bool StreamMix::Flowing() const {
    return std::any_of(sources.begin(), sources.end(),
                       [](const auto& entry) { return entry.second.flow == Flow::Flowing; });
}

uint64_t StreamMix::StallDue() const {
    uint64_t due = std::numeric_limits<uint64_t>::max();
    for (const auto& [id, source] : sources) {
        // +1 because Tick stalls a source only when now is strictly past Due.
        if (source.flow == Flow::Flowing) due = std::min(due, source.Due() + 1);
    }
    return due;
}

void StreamMix::Clear() {
    sources.clear();
    sums.clear();
}

std::deque<StreamMix::Packet> StreamMix::TakePackets() {
    return std::exchange(packets, {});
}

uint64_t StreamMix::TakeDroppedFrames() {
    return std::exchange(droppedFrames, 0);
}

void StreamMix::Mix(Source& source, const int16_t* samples, std::size_t frames) {
    // What a source delivers for time already handed on is dropped: the timeline went on.
    if (source.cursor < handedOn) {
        // Example: handedOn 500, cursor 450, 100 frames. The first 50 frames are dropped and
        // counted, and the other 50 are summed from offset 0.
        const uint64_t late = std::min<uint64_t>(handedOn - source.cursor, frames);
        samples += late * kChannels;
        frames -= late;
        source.cursor += late;
        droppedFrames += late;
        if (frames == 0) return;
    }
    const std::size_t offset = (source.cursor - handedOn) * kChannels;
    const std::size_t needed = offset + frames * kChannels;
    // Growing with zeros makes any gap between the front and this cursor mix as silence.
    if (sums.size() < needed) sums.resize(needed, 0);
    for (std::size_t i = 0; i < frames * kChannels; ++i) sums[offset + i] += samples[i];
    source.cursor += frames;
}

uint64_t StreamMix::Front() const {
    return handedOn + sums.size() / kChannels;
}

void StreamMix::HandOn() {
    // What every flowing source has delivered; while none flows, Tick moves the timeline.
    uint64_t ready = std::numeric_limits<uint64_t>::max();
    for (const auto& [id, source] : sources) {
        if (source.flow == Flow::Flowing) ready = std::min(ready, source.cursor);
    }
    if (ready != std::numeric_limits<uint64_t>::max() && ready > handedOn) EmitUpTo(ready);
}

void StreamMix::EmitUpTo(uint64_t position) {
    while (handedOn < position) {
        const auto frames =
            static_cast<uint32_t>(std::min<uint64_t>(position - handedOn, kPeriodFrames));
        // Example: a 441-frame packet with 300 frames summed gets 600 clamped samples and 282
        // zeros. With nothing summed, samples stays empty.
        const std::size_t mixed = std::min<std::size_t>(sums.size(), frames * kChannels);
        Packet packet{{}, frames};
        if (mixed > 0) {
            // What no source covered is silence.
            packet.samples.assign(frames * kChannels, 0);
            for (std::size_t i = 0; i < mixed; ++i) {
                packet.samples[i] =
                    static_cast<int16_t>(std::clamp<int32_t>(sums[i], INT16_MIN, INT16_MAX));
            }
            sums.erase(sums.begin(), sums.begin() + static_cast<std::ptrdiff_t>(mixed));
        }
        handedOn += frames;
        packets.push_back(std::move(packet));
    }
}

}  // namespace linux_platform
