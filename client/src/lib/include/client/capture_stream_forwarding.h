#pragma once
// The reader thread of a capture: every chunk read from the helper's standard output becomes
// one "native-process-audio" event to window "main", carrying the chunk as base64 text.

#include <functional>
#include <string>

#include "platform/child_process.h"

namespace client {

inline constexpr std::size_t kCaptureReadBufferSize = 8192;

// Emits one chunk's base64 text to "main" as the JSON string payload of a
// "native-process-audio" event; false when the emit failed. Owns what it needs of the
// application for as long as the reader thread runs. Called from that thread.
using EmitCaptureEvent = std::function<bool(std::string base64_text)>;

// Reads until the stream ends, a read fails or an emit fails or throws; then closes the pipe and
// releases `emit`. Reports nothing: the end of the stream is the only trace of a capture's end.
void forward_helper_audio(EmitCaptureEvent emit, platform::PipeReader output);

}  // namespace client
