#pragma once
// Sample-exact check of a capture against the test tone (tone_signal.h): every frame after the
// tone's onset must follow the tone's phase sequence. Where it does not, the break is measured
// by where the tone resumes: frames that stand for audio time lost (a gap), frames added to the
// stream (inserted, silent or repeated), or audio skipped (dropped).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct ToneBreak {
    enum class Kind { Gap, InsertedFrames, DroppedFrames };
    Kind kind;
    std::size_t captureFrame;  // where the tone stopped following its phase
    std::size_t frames;
};

// From captureFrame on the capture follows the tone from its frame toneFrame (counted from the
// tone frame of the first alignment, modulo a second: the tone repeats every 44100 frames).
struct ToneAlignment {
    std::size_t captureFrame;
    int64_t toneFrame;
};

struct ToneContinuity {
    bool toneFound = false;
    std::size_t firstToneFrame = 0;  // the first capture frame that follows the tone
    std::vector<ToneAlignment> alignments;
    std::vector<ToneBreak> breaks;
};

// samples: interleaved stereo frames as captured.
ToneContinuity CheckToneContinuity(const std::vector<int16_t>& samples, uint32_t frequency);

std::string Describe(const ToneBreak& toneBreak);
