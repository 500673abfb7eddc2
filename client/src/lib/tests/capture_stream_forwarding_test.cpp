#include "client/capture_stream_forwarding.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <thread>

namespace {

// An emit that throws ends the reader like a failed one: the pipe is closed, so the helper's
// writes fail and it ends, and the emitter is released; nothing reaches std::terminate.
TEST(ForwardHelperAudio, AnExceptionFromTheEmitEndsTheReaderCleanly) {
    struct Case {
        const char* what;
        std::function<void()> raise;
    };
    const Case cases[] = {
        {"allocation failure", [] { throw std::bad_alloc(); }},
        {"other exception", [] { throw std::runtime_error("emit"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Far more than a pipe holds, so the helper is still writing when the reader ends.
        auto spawned = platform::spawn_with_output_pipe(STAND_IN_HELPER, "bytes:4000000");
        ASSERT_TRUE(spawned);
        auto token = std::make_shared<int>(0);
        std::weak_ptr<int> emitter_alive = token;
        int emits = 0;
        client::EmitCaptureEvent emit = [token = std::move(token), &emits, &c](std::string) {
            ++emits;
            c.raise();
            return true;
        };
        std::thread reader(client::forward_helper_audio, std::move(emit),
                           std::move(spawned->output));
        reader.join();
        EXPECT_EQ(emits, 1);
        EXPECT_TRUE(emitter_alive.expired());
        // Ends only because its pipe has no reader any more.
        spawned->process.wait();
    }
}

}  // namespace
