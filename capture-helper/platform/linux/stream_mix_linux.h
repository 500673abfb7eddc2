#pragma once
// The mix of the tree's streams on one timeline, in 44100 Hz stereo 16-bit frames, cut into
// packets of what has arrived.
//
// While something plays the timeline follows the data: each stretch that every flowing source
// has delivered is handed on at once, so nothing is inserted and nothing waits for a whole
// period. A source that is late holds the mix back, so that neither its frames nor those of
// the others are lost or doubled. A source stalls when Tick has counted kStallTicks on-time
// ticks without its data: it no longer holds the mix back, and what it delivers later for time
// already handed on is dropped, so the stream keeps the audio's length. While nothing flows,
// each Tick moves the timeline on by a period of silence. A source that starts, or resumes
// after a pause, joins at the front of the mix.
//
// Not thread-safe: the owner serialises every call.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <vector>

namespace linux_platform {

class StreamMix {
  public:
    static constexpr uint32_t kSampleRate = 44100;
    static constexpr uint32_t kChannels = 2;
    static constexpr uint32_t kPeriodFrames = kSampleRate / 100;
    // 200 to 210 ms without data while this process runs. The server delivers every 5 to
    // 10 ms, but on a loaded machine deliveries 30 ms apart are common, and a few times in
    // ten minutes 70 to 120 ms passed while the audio went on: a bound of a few periods cuts
    // such moments into gaps. Waiting longer costs nothing while data flows; it only delays
    // the silence of a stream that has really stopped.
    static constexpr int kStallTicks = 20;
    // A stall longer than this is no backlog: what the source delivers then is new.
    static constexpr uint64_t kMaxBacklogFrames = kSampleRate;

    struct Packet {
        std::vector<int16_t> samples;  // interleaved; empty when the packet is silent
        uint32_t frames;
    };

    void Add(uint32_t source, bool corked);
    void Remove(uint32_t source);
    void SetCorked(uint32_t source, bool corked);
    // samples == nullptr: a hole in the source's data, silence of that length.
    void Deliver(uint32_t source, const int16_t* samples, std::size_t frames);
    // Every 10 ms. onTime: the tick came within half a period of its time; a late tick means
    // this process was not running, and data it waits for may be unread: it counts no stall.
    void Tick(bool onTime);
    void Clear();

    // The packets handed on since the last call, oldest first.
    std::deque<Packet> TakePackets();

  private:
    enum class Flow {
        Joining,  // new, or paused: its next data joins the mix at the front
        Flowing,  // the mix waits for its data
        Stalled,  // late beyond the bound: its data for time handed on is dropped
    };
    struct Source {
        uint64_t cursor = 0;  // timeline position of its next frame
        bool corked = false;  // its sink input is paused: no data is owed
        Flow flow = Flow::Joining;
        int quietTicks = 0;  // on-time ticks since its last data
    };

    void Mix(Source& source, const int16_t* samples, std::size_t frames);
    uint64_t Front() const;
    void EmitReady();
    void EmitUpTo(uint64_t position);

    std::map<uint32_t, Source> sources;
    std::vector<int32_t> sums;  // interleaved sums from handedOn on
    uint64_t handedOn = 0;      // timeline position of the next packet
    std::deque<Packet> packets;
};

}  // namespace linux_platform
