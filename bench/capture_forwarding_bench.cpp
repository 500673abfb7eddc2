// The reader thread's loop over a real pipe, fed by a stand-in helper that writes the capture
// stream in 10 ms writes, at the stream's rate and as fast as the pipe takes them. Reports the
// events per second and the CPU time this process spends per second of audio.

#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>
#include <string>

#include "client/capture_stream_forwarding.h"
#include "platform/child_process.h"

namespace {

constexpr std::size_t kBytesPerAudioSecond = 44100 * 4;

double process_cpu_seconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Stands in for the emit to the page: counts the events and the bytes they carry.
struct CountingEmitter {
    std::size_t events = 0;
    std::size_t bytes = 0;

    client::EmitCaptureEvent emitter() {
        return [this](std::string text) {
            ++events;
            const std::size_t padding = text.ends_with("==") ? 2 : text.ends_with("=") ? 1 : 0;
            bytes += text.size() / 4 * 3 - padding;
            return true;
        };
    }
};

// Each iteration forwards one helper's stream of state.range(0) seconds of audio to its end.
void Forward(benchmark::State& state, const std::string& pace) {
    const auto audio_seconds = static_cast<std::size_t>(state.range(0));
    const std::size_t stream_bytes = audio_seconds * kBytesPerAudioSecond;
    const std::string mode = "stream:" + std::to_string(stream_bytes) + ":" + pace;
    CountingEmitter counter;
    double cpu_seconds = 0;
    std::chrono::duration<double> forwarding_seconds{0};
    for (auto _ : state) {
        state.PauseTiming();
        auto spawned = platform::spawn_with_output_pipe(STAND_IN_HELPER, mode);
        if (!spawned) {
            state.SkipWithError("the stand-in helper did not start");
            break;
        }
        state.ResumeTiming();
        const std::size_t bytes_before = counter.bytes;
        const double cpu_start = process_cpu_seconds();
        const auto start = std::chrono::steady_clock::now();
        client::forward_helper_audio(counter.emitter(), std::move(spawned->output));
        forwarding_seconds += std::chrono::steady_clock::now() - start;
        cpu_seconds += process_cpu_seconds() - cpu_start;
        state.PauseTiming();
        spawned->process.wait();
        state.ResumeTiming();
        if (counter.bytes - bytes_before != stream_bytes) {
            state.SkipWithError("the events did not carry the whole stream");
            break;
        }
    }
    const auto total_audio_seconds = static_cast<double>(state.iterations() * audio_seconds);
    state.counters["events_per_s"] =
        static_cast<double>(counter.events) / forwarding_seconds.count();
    state.counters["bytes_per_event"] =
        static_cast<double>(counter.bytes) / static_cast<double>(counter.events);
    state.counters["cpu_ms_per_audio_s"] = 1000 * cpu_seconds / total_audio_seconds;
    state.counters["audio_s_per_s"] = total_audio_seconds / forwarding_seconds.count();
    state.SetBytesProcessed(static_cast<std::int64_t>(counter.bytes));
}

void ForwardAtStreamRate(benchmark::State& state) {
    Forward(state, "realtime");
}
BENCHMARK(ForwardAtStreamRate)
    ->Arg(5)
    ->Iterations(1)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

void ForwardAtFullSpeed(benchmark::State& state) {
    Forward(state, "fullspeed");
}
BENCHMARK(ForwardAtFullSpeed)
    ->Arg(60)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
