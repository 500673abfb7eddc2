#pragma once
// The mix of the tree's streams on one timeline, in 44100 Hz stereo 16-bit frames, cut into
// packets of what has arrived.
//
// While something plays the timeline follows the data: the owner delivers the pieces that the
// server handed over together, then HandOn hands on at once what every flowing source has
// delivered, as one packet up to a period long, so nothing is inserted and nothing waits for
// more data. A source that is late holds the mix back, so that neither its frames nor those of
// the others are lost or doubled. A source stalls when an on-time Tick finds it kStallMicros
// past its last data: it no longer holds the mix back, and what it delivers later for time
// already handed on is dropped, so the stream keeps the audio's length. While nothing flows,
// each Tick moves the timeline on by a period of silence. A source that starts, or resumes
// after a pause, joins at the front of the mix.
//
// Times are microseconds on the owner's monotonic clock. Not thread-safe: the owner serialises
// every call.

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
    static constexpr uint64_t kPeriodMicros = 10'000;
    // 200 ms without data while this process runs. The server delivers every 5 to
    // 10 ms, but on a loaded machine deliveries 30 ms apart are common, and a few times in
    // ten minutes 70 to 120 ms passed while the audio went on: a bound of a few periods cuts
    // such moments into gaps. Waiting longer costs nothing while data flows; it only delays
    // the silence of a stream that has really stopped.
    static constexpr uint64_t kStallMicros = 20 * kPeriodMicros;
    // A stall longer than this is no backlog: what the source delivers then is new.
    static constexpr uint64_t kMaxBacklogFrames = kSampleRate;

    struct Packet {
        std::vector<int16_t> samples;  // interleaved; empty when the packet is silent
        uint32_t frames;
    };

    void Add(uint32_t source, bool corked);
    void Remove(uint32_t source);
    void SetCorked(uint32_t source, bool corked);
    // A piece of what the source delivered at now; samples == nullptr: a hole in its data,
    // silence of that length. Nothing is handed on before HandOn.
    void Deliver(uint32_t source, const int16_t* samples, std::size_t frames, uint64_t now);
    // Hands on what every flowing source has delivered.
    void HandOn();
    // Every period while nothing flows, else at StallDue. onTime: the tick came within half a
    // period of its time; a late tick means this process was not running, and data it waits
    // for may be unread: it stalls no source.
    void Tick(uint64_t now, bool onTime);
    // Whether a source flows, and so Tick has nothing to do before StallDue.
    bool Flowing() const;
    // When the first flowing source would stall (or, paused, stop holding the mix back).
    uint64_t StallDue() const;
    void Clear();

    // The packets handed on since the last call, oldest first.
    std::deque<Packet> TakePackets();
    // The frames of stalled sources dropped since the last call, for time already handed on.
    uint64_t TakeDroppedFrames();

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
        uint64_t lastData = 0;  // when it last delivered

        // An on-time tick after this finds it stalled; a paused source owes nothing.
        uint64_t Due() const { return lastData + (corked ? 0 : kStallMicros); }
    };

    void Mix(Source& source, const int16_t* samples, std::size_t frames);
    uint64_t Front() const;
    void EmitUpTo(uint64_t position);

    std::map<uint32_t, Source> sources;
    std::vector<int32_t> sums;  // interleaved sums from handedOn on
    uint64_t handedOn = 0;      // timeline position of the next packet
    std::deque<Packet> packets;
    uint64_t droppedFrames = 0;
};

}  // namespace linux_platform
