#include "tone_continuity.h"

#include <algorithm>
#include <unordered_map>

#include "tone_signal.h"

namespace {

// A resumption is accepted after this many frames (10 ms) match exactly: shorter runs can
// match by chance, since neighbouring phase positions differ by about one step of the sample.
constexpr std::size_t kMatchFrames = 441;
constexpr std::size_t kKeyFrames = 3;

class ToneTable {
  public:
    explicit ToneTable(uint32_t frequency) : samples(kToneRate) {
        for (uint32_t frame = 0; frame < kToneRate; ++frame) {
            samples[frame] = ToneSample(frame, frequency);
        }
        for (uint32_t frame = 0; frame < kToneRate; ++frame) {
            positions.emplace(Key([&](std::size_t i) { return At(frame + i); }), frame);
        }
    }

    int16_t At(int64_t frame) const {
        const int64_t period = kToneRate;
        return samples[static_cast<std::size_t>(((frame % period) + period) % period)];
    }

    // The first capture frame from `from` on where the tone runs for kMatchFrames, with its
    // tone frame (modulo a second); false when it never does.
    bool FindResumption(const std::vector<int16_t>& capture, std::size_t from,
                        std::size_t& captureFrame, int64_t& toneFrame) const {
        const std::size_t frames = capture.size() / 2;
        for (std::size_t start = from; start + kMatchFrames <= frames; ++start) {
            if (!Stereo(capture, start)) continue;
            const auto [first, last] =
                positions.equal_range(Key([&](std::size_t i) { return Left(capture, start + i); }));
            for (auto candidate = first; candidate != last; ++candidate) {
                if (Matches(capture, start, candidate->second)) {
                    captureFrame = start;
                    toneFrame = candidate->second;
                    return true;
                }
            }
        }
        return false;
    }

    bool FrameMatches(const std::vector<int16_t>& capture, std::size_t frame,
                      int64_t toneFrame) const {
        return Stereo(capture, frame) && Left(capture, frame) == At(toneFrame);
    }

  private:
    static int16_t Left(const std::vector<int16_t>& capture, std::size_t frame) {
        return capture[2 * frame];
    }
    static bool Stereo(const std::vector<int16_t>& capture, std::size_t frame) {
        return capture[2 * frame] == capture[2 * frame + 1];
    }
    template <typename SampleAt>
    static uint64_t Key(SampleAt sampleAt) {
        uint64_t key = 0;
        for (std::size_t i = 0; i < kKeyFrames; ++i) {
            key = key << 16 | static_cast<uint16_t>(sampleAt(i));
        }
        return key;
    }
    bool Matches(const std::vector<int16_t>& capture, std::size_t start, int64_t toneFrame) const {
        for (std::size_t i = 0; i < kMatchFrames; ++i) {
            if (!FrameMatches(capture, start + i, toneFrame + static_cast<int64_t>(i)))
                return false;
        }
        return true;
    }

    std::vector<int16_t> samples;
    std::unordered_multimap<uint64_t, uint32_t> positions;
};

// The tone's advance from `expected` to `resumed`, both known modulo a second, taken between
// none and all of the elapsed frames where it can be (a break shorter than a second).
int64_t Advance(int64_t expected, int64_t resumed, int64_t elapsed) {
    const int64_t period = kToneRate;
    const int64_t low = elapsed / 2 - period / 2;
    return low + ((resumed - expected - low) % period + period) % period;
}

}  // namespace

ToneContinuity CheckToneContinuity(const std::vector<int16_t>& samples, uint32_t frequency) {
    const ToneTable table(frequency);
    const std::size_t frames = samples.size() / 2;
    ToneContinuity result;

    std::size_t onset = 0;
    while (onset < frames && samples[2 * onset] == 0 && samples[2 * onset + 1] == 0) ++onset;
    // The tone's first frame is a zero sample: it may stand just before the first sound.
    std::size_t start = 0;
    int64_t toneFrame = 0;
    if (!table.FindResumption(samples, onset > 0 ? onset - 1 : 0, start, toneFrame)) {
        return result;
    }
    result.toneFound = true;
    result.firstToneFrame = start;
    result.alignments.push_back({start, toneFrame});

    for (std::size_t frame = start; frame < frames; ++frame, ++toneFrame) {
        if (table.FrameMatches(samples, frame, toneFrame)) continue;
        std::size_t resumed = 0;
        int64_t resumedTone = 0;
        if (!table.FindResumption(samples, frame, resumed, resumedTone)) {
            // The tone never came back: the rest stands for audio that was lost.
            result.breaks.push_back({ToneBreak::Kind::Gap, frame, frames - frame});
            break;
        }
        const int64_t elapsed = static_cast<int64_t>(resumed - frame);
        const int64_t advance = Advance(toneFrame, resumedTone, elapsed);
        const int64_t replaced = std::max<int64_t>(0, std::min(elapsed, advance));
        if (replaced > 0) {
            result.breaks.push_back({ToneBreak::Kind::Gap, frame, std::size_t(replaced)});
        }
        if (elapsed > advance) {
            result.breaks.push_back(
                {ToneBreak::Kind::InsertedFrames, frame, std::size_t(elapsed - advance)});
        } else if (advance > elapsed) {
            result.breaks.push_back(
                {ToneBreak::Kind::DroppedFrames, frame, std::size_t(advance - elapsed)});
        }
        toneFrame += advance;
        frame = resumed;
        result.alignments.push_back({frame, toneFrame});
    }
    return result;
}

std::string Describe(const ToneBreak& toneBreak) {
    const char* kind = toneBreak.kind == ToneBreak::Kind::Gap              ? "gap of"
                       : toneBreak.kind == ToneBreak::Kind::InsertedFrames ? "inserted"
                                                                           : "dropped";
    return std::string(kind) + " " + std::to_string(toneBreak.frames) +
           " frames at capture frame " + std::to_string(toneBreak.captureFrame);
}
