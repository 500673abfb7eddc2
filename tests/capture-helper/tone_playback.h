#pragma once
// A playback stream for the test tone (tone_signal.h).

#include <pulse/simple.h>

#include "tone_signal.h"

enum class ToneBuffer {
    // What a typical player asks for: the server's default (about 130 ms here), under which a
    // null sink renders in blocks of about 5 ms.
    ServerDefault,
    // A second: a player starved on a loaded machine must not run dry, or the tone itself
    // would break.
    OneSecond,
};

inline pa_simple* OpenTonePlayback(const char* application, ToneBuffer size, int* error) {
    const pa_sample_spec spec{PA_SAMPLE_S16LE, kToneRate, 2};
    pa_buffer_attr buffer{};
    buffer.maxlength = static_cast<uint32_t>(-1);
    buffer.tlength = kToneRate * 4;
    buffer.prebuf = static_cast<uint32_t>(-1);
    buffer.minreq = static_cast<uint32_t>(-1);
    buffer.fragsize = static_cast<uint32_t>(-1);
    return pa_simple_new(nullptr, application, PA_STREAM_PLAYBACK, nullptr, "tone", &spec, nullptr,
                         size == ToneBuffer::OneSecond ? &buffer : nullptr, error);
}
