#include "client/capture_stream_forwarding.h"

#include <array>

#include "common/base64.h"

namespace client {

void forward_helper_audio(EmitCaptureEvent emit, platform::PipeReader output) {
    std::array<std::uint8_t, kCaptureReadBufferSize> buffer{};
    std::string payload;
    for (;;) {
        const auto read = output.read(buffer);
        if (!read || *read == 0) break;
        // A base64 text needs no JSON escaping: the quotes make it a JSON string.
        payload.assign(1, '"');
        common::base64_encode_into(std::span(buffer.data(), *read), payload);
        payload += '"';
        if (!emit(payload)) break;
    }
    // The pipe closes before the application reference is released.
    { platform::PipeReader closing = std::move(output); }
    emit = nullptr;
}

}  // namespace client
