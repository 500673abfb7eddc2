// The capture object over a scripted audio client on the real work queues and events:
// CPU time per second of audio drained at full speed, and the latency from a packet being
// signalled ready to its bytes arriving on a pipe.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

#include "LoopbackCapture.h"
#include "ScriptedAudio.h"
#include "descriptor_handle.h"

namespace {

constexpr UINT32 kPeriodFrames = 441;

struct Capturing {
    explicit Capturing(HANDLE output) : script(ScriptedActivation::Reset()) {
        script.activated = static_cast<IAudioClient*>(&client);
        capture.BeginCapture(1, output);
        while (capture.CurrentState() != CLoopbackCapture::State::Capturing) Sleep(1);
    }
    ~Capturing() { capture.EndCapture(); }

    ScriptedAudioClient client;
    ScriptedActivation& script;
    CLoopbackCapture capture;
};

// One second of audio per iteration, delivered as 100 packets in one signal.
void FullSpeedDrain(benchmark::State& state) {
    const HANDLE devNull = HandleFromDescriptor(::open("/dev/null", O_WRONLY | O_CLOEXEC));
    {
        Capturing capturing(devNull);
        const std::vector<ScriptedPacket> second(100, ScriptedPacket{kPeriodFrames});
        UINT64 expected = 0;
        for (auto _ : state) {
            expected += 100 * kPeriodFrames;
            capturing.client.Deliver(second);
            while (capturing.client.releasedFrames < expected) std::this_thread::yield();
        }
        state.counters["audio_seconds"] = benchmark::Counter(
            static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    }
    CloseHandle(devNull);
}
BENCHMARK(FullSpeedDrain)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

// From the audio client's signal to the packet's last byte readable on the pipe.
void PacketLatency(benchmark::State& state) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return;
    const HANDLE writeEnd = HandleFromDescriptor(ends[1]);
    {
        Capturing capturing(writeEnd);
        std::vector<char> bytes(kPeriodFrames * 4);
        for (auto _ : state) {
            const auto start = std::chrono::steady_clock::now();
            capturing.client.Deliver({ScriptedPacket{kPeriodFrames}});
            std::size_t got = 0;
            while (got < bytes.size()) {
                const ssize_t count = ::read(ends[0], bytes.data() + got, bytes.size() - got);
                if (count <= 0) break;
                got += static_cast<std::size_t>(count);
            }
            state.SetIterationTime(
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
    }
    CloseHandle(writeEnd);
    ::close(ends[0]);
}
BENCHMARK(PacketLatency)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
