#pragma once
// The test tone, 44100 Hz stereo 16-bit, both channels alike. Its phase is an exact integer
// (frame x frequency modulo 44100), so a capture can be checked sample by sample against it:
// a frequency coprime with 44100 runs through all 44100 phase positions once a second.

#include <cmath>
#include <cstdint>

constexpr uint32_t kToneRate = 44100;
constexpr double kToneAmplitude = 12000.0;

inline int16_t ToneSample(uint64_t frame, uint32_t frequency) {
    const uint64_t phase = frame * frequency % kToneRate;
    return static_cast<int16_t>(
        std::lround(kToneAmplitude * std::sin(2.0 * M_PI * double(phase) / kToneRate)));
}
