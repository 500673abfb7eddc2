#include "client/capture_stream_forwarding.h"

#include <array>

#include "common/base64.h"

namespace client {

void forward_helper_audio(EmitCaptureEvent emit, platform::PipeReader output) {
    std::array<std::uint8_t, kCaptureReadBufferSize> buffer{};
    // Nothing may leave the thread: an exception (an allocation failure while encoding or
    // emitting) ends the stream like a failed emit.
    try {
        for (;;) {
            const auto read = output.read(buffer);
            if (!read || *read == 0) break;
            if (!emit(common::base64_encode(std::span(buffer.data(), *read)))) break;
        }
    } catch (...) {
    }
    // The pipe closes before the application reference is released.
    { platform::PipeReader closing = std::move(output); }
    emit = nullptr;
}

}  // namespace client
