// Soak harness (run by capture_soak.sh, which starts Xvfb and a PulseAudio server with a null
// sink): "capture_soak <Sonquill> <seconds> <player buffer ms | default>" opens a window whose
// process plays the test tone (with that buffer, or the server's default as a typical player
// has), captures it with Sonquill and, beside it, with parec on the same sink input at 10 ms
// latency, then prints for each capture its breaks (gaps, inserted and dropped frames, checked
// sample by sample) and its latency, the ratio of the medians and how many of Sonquill's breaks
// parec did not see (a break of the played tone itself shows in both); then its cost: reads a
// second (each read is an event for the page), CPU time and context switches per second of
// audio, threads, peak resident memory (VmHWM) and the time from start to the first byte, with
// the ratios of Sonquill's to parec's. Both start once the sink renders the tone, since a capture
// of a sink input that has not rendered yet receives nothing. The latency of a frame is the time
// from the sink rendering it to the read that brings it (taken every millisecond of audio, so that
// it is what a listener hears). The sink renders in real time, so tone frame n is rendered at start
// + n / 44100; start is estimated, for each second, by the earliest arrival of that second's frames
// in either capture (some reads come straight after a render), so that a break in the played tone
// itself, which both captures see, does not count as latency.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <pulse/error.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tone_continuity.h"
#include "tone_playback.h"
#include "tone_signal.h"

extern char** environ;

namespace {

constexpr uint32_t kFrequency = 443;
constexpr std::size_t kFrameBytes = 4;

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double Percentile(std::vector<double> values, double fraction) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(fraction * double(values.size() - 1))];
}

class TonePlayer {
  public:
    bool Open(uint32_t bufferMilliseconds) {
        int error = 0;
        stream = OpenTonePlayback("capture_soak", bufferMilliseconds, &error);
        if (!stream) std::fprintf(stderr, "playback: %s\n", pa_strerror(error));
        return stream != nullptr;
    }
    void Start() {
        thread = std::thread([this] { Play(); });
    }
    void Stop() {
        playing = false;
        thread.join();
        pa_simple_free(stream);
    }
    // Whether the sink has rendered some of the tone: a capture started before that waits for
    // the sink input's first render, whatever its own start costs.
    bool Sounding() const { return sounding; }

  private:
    void Play() {
        std::vector<int16_t> period(441 * 2);
        for (uint64_t frame = 0; playing;) {
            for (std::size_t i = 0; i < 441; ++i, ++frame) {
                period[2 * i] = period[2 * i + 1] = ToneSample(frame, kFrequency);
            }
            int error = 0;
            if (pa_simple_write(stream, period.data(), period.size() * 2, &error) < 0) return;
            if (!sounding) {
                const pa_usec_t latency = pa_simple_get_latency(stream, &error);
                sounding = latency != static_cast<pa_usec_t>(-1) &&
                           double(frame) / kToneRate - double(latency) / 1e6 > 0.1;
            }
        }
    }

    pa_simple* stream = nullptr;
    std::atomic<bool> playing{true};
    std::atomic<bool> sounding{false};
    std::thread thread;
};

// Captures run on from here on, so that the steady cost leaves their start out.
constexpr double kSteadyAfterSeconds = 3;

// What a capture cost, taken as it ends.
struct Cost {
    double cpuSeconds = 0;
    double steadyCpuPerSecond = 0;  // CPU seconds a second from kSteadyAfterSeconds on
    long contextSwitches = 0;
    long threads = 0;
    long peakKilobytes = 0;  // VmHWM
};

// The value of a "Name: value" line of /proc/<pid>/status, 0 when absent.
long StatusField(pid_t pid, const std::string& name) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.compare(0, name.size() + 1, name + ":") == 0) {
            return std::strtol(line.c_str() + name.size() + 1, nullptr, 10);
        }
    }
    return 0;
}

// The CPU time of a running process and all its threads, in seconds.
double CpuSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t nameEnd = line.rfind(')');
    if (nameEnd == std::string::npos) return 0;
    // After the name: state and ten more fields, then user and system time in clock ticks.
    char* field = line.data() + nameEnd + 2;
    for (int skipped = 0; skipped < 11; ++skipped) field = std::strchr(field, ' ') + 1;
    const double user = std::strtod(field, &field);
    const double system = std::strtod(field, nullptr);
    return (user + system) / double(::sysconf(_SC_CLK_TCK));
}

// A capturing process with its standard output on a pipe, in a process group of its own.
struct Capture {
    const char* name;
    pid_t pid = -1;
    int output = -1;
    std::vector<int16_t> samples;
    std::vector<std::pair<double, std::size_t>> arrivals;  // time, frames received by then
    double spawned = 0;
    double steadyFrom = 0;  // when the steady cost began to count, 0 before
    double steadyCpuFrom = 0;
    Cost cost;

    bool Spawn(const std::vector<std::string>& command) {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        std::vector<char*> argv;
        for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
        argv.push_back(nullptr);
        spawned = Now();
        const bool started =
            posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        ::close(ends[1]);
        output = ends[0];
        return started;
    }

    void Read() {
        char chunk[65536];
        const ssize_t got = ::read(output, chunk, sizeof chunk);
        if (got <= 0) return;
        const std::size_t old = samples.size();
        samples.resize(old + static_cast<std::size_t>(got) / 2);
        std::memcpy(samples.data() + old, chunk, static_cast<std::size_t>(got) & ~std::size_t(1));
        arrivals.emplace_back(Now(), samples.size() / 2);
    }

    void CountSteadyCost() {
        steadyFrom = Now();
        steadyCpuFrom = CpuSeconds(pid);
    }

    void End() {
        // Read while it runs: the peak and the threads are gone with the process.
        cost.threads = StatusField(pid, "Threads");
        cost.peakKilobytes = StatusField(pid, "VmHWM");
        if (steadyFrom > 0) {
            cost.steadyCpuPerSecond = (CpuSeconds(pid) - steadyCpuFrom) / (Now() - steadyFrom);
        }
        ::kill(-pid, SIGINT);
        rusage usage{};
        ::wait4(pid, nullptr, 0, &usage);
        ::close(output);
        const auto seconds = [](const timeval& time) { return time.tv_sec + time.tv_usec / 1e6; };
        cost.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
        cost.contextSwitches = usage.ru_nvcsw + usage.ru_nivcsw;
    }
};

struct CostFigures {
    double readsPerSecond;
    double cpuPerAudioSecond;  // seconds of CPU per second of audio
    double steadyCpuPerSecond;
    double switchesPerSecond;
    double peakMegabytes;
    double firstByteMilliseconds;
};

CostFigures ReportCost(const Capture& capture) {
    const double audioSeconds = double(capture.samples.size() / 2) / kToneRate;
    const double firstByte = capture.arrivals.front().first;
    const double span = capture.arrivals.back().first - firstByte;
    const CostFigures figures{double(capture.arrivals.size()) / span,
                              capture.cost.cpuSeconds / audioSeconds,
                              capture.cost.steadyCpuPerSecond,
                              double(capture.cost.contextSwitches) / audioSeconds,
                              double(capture.cost.peakKilobytes) / 1024,
                              (firstByte - capture.spawned) * 1000};
    std::printf(
        "%s cost: %.1f reads/s (mean %.0f bytes), CPU %.4f s per s of audio (steady %.4f s a "
        "second), %.0f context switches/s, %ld threads, peak memory %.2f MB, first byte after "
        "%.1f ms\n",
        capture.name, figures.readsPerSecond,
        double(capture.samples.size() * 2) / double(capture.arrivals.size()),
        figures.cpuPerAudioSecond, figures.steadyCpuPerSecond, figures.switchesPerSecond,
        capture.cost.threads, figures.peakMegabytes, figures.firstByteMilliseconds);
    return figures;
}

// A frame's arrival: when its read came, less when the tone played it after start.
struct Arrival {
    double time;
    double offset;
};

// The checked capture and the arrival of every 44th frame after the tone's onset. Tone frames
// are known modulo a second: each alignment takes the whole seconds that keep the offset
// nearest to that before it.
struct Checked {
    ToneContinuity continuity;
    std::vector<Arrival> arrivals;
};

Checked Check(const Capture& capture) {
    Checked checked{CheckToneContinuity(capture.samples, kFrequency), {}};
    const ToneContinuity& continuity = checked.continuity;
    if (!continuity.toneFound) return checked;
    auto alignment = continuity.alignments.begin();
    double seconds = 0;
    std::size_t frame = continuity.firstToneFrame;
    for (const auto& [time, frames] : capture.arrivals) {
        for (; frame < frames; frame += 44) {
            bool realigned = false;
            while (std::next(alignment) != continuity.alignments.end() &&
                   std::next(alignment)->captureFrame <= frame) {
                ++alignment;
                realigned = true;
            }
            const int64_t tone = alignment->toneFrame + int64_t(frame - alignment->captureFrame);
            double offset = time - double(tone) / kToneRate - seconds;
            if (realigned && !checked.arrivals.empty()) {
                const double jump = std::round(offset - checked.arrivals.back().offset);
                seconds += jump;
                offset -= jump;
            }
            checked.arrivals.push_back({time, offset});
        }
    }
    return checked;
}

double Earliest(const Checked& checked) {
    double earliest = checked.arrivals.front().offset;
    for (const Arrival& arrival : checked.arrivals) earliest = std::min(earliest, arrival.offset);
    return earliest;
}

// The earliest offset of each second of arrivals, in either capture.
std::map<int64_t, double> Starts(const Checked& first, const Checked& second) {
    std::map<int64_t, double> starts;
    for (const Checked* checked : {&first, &second}) {
        for (const Arrival& arrival : checked->arrivals) {
            const auto window = static_cast<int64_t>(std::floor(arrival.time));
            const auto [found, added] = starts.emplace(window, arrival.offset);
            if (!added) found->second = std::min(found->second, arrival.offset);
        }
    }
    return starts;
}

// Prints the breaks and latency of one capture and returns its median latency (ms).
double Report(const char* name, const Checked& checked, const std::map<int64_t, double>& starts,
              std::size_t frames) {
    std::size_t gaps = 0;
    std::size_t counts[3] = {};
    for (const ToneBreak& toneBreak : checked.continuity.breaks) {
        if (toneBreak.kind == ToneBreak::Kind::Gap) ++gaps;
        counts[static_cast<int>(toneBreak.kind)] += toneBreak.frames;
        std::printf("%s: %s\n", name, Describe(toneBreak).c_str());
    }
    std::vector<double> latencies;
    for (const Arrival& arrival : checked.arrivals) {
        const double start = starts.at(static_cast<int64_t>(std::floor(arrival.time)));
        latencies.push_back((arrival.offset - start) * 1000);
    }
    const double median = Percentile(latencies, 0.5);
    std::printf(
        "%s: %zu frames; %zu gaps (%zu frames), %zu inserted frames, %zu dropped frames; "
        "latency median %.1f ms, p95 %.1f ms\n",
        name, frames, gaps, counts[0], counts[1], counts[2], median, Percentile(latencies, 0.95));
    return median;
}

std::string SinkInputOfTone() {
    for (int attempt = 0; attempt < 50; ++attempt) {
        FILE* list = ::popen("pactl list short sink-inputs", "r");
        char line[256] = {};
        const bool found = list && std::fgets(line, sizeof line, list);
        if (list) ::pclose(list);
        if (found) return std::to_string(std::strtoul(line, nullptr, 10));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return {};
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 4) {
        std::fprintf(stderr,
                     "usage: capture_soak <Sonquill> <seconds> <player buffer ms | default>\n");
        return 2;
    }
    const double seconds = std::atof(argv[2]);
    const bool serverDefault = std::strcmp(argv[3], "default") == 0;
    const auto playerBuffer =
        serverDefault ? kServerDefaultBuffer : static_cast<uint32_t>(std::atoi(argv[3]));
    std::printf("player buffer: %s\n",
                serverDefault ? "server default" : (std::string(argv[3]) + " ms").c_str());
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    const Window window =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 200, 100, 0, 0, 0);
    const unsigned long pid = static_cast<unsigned long>(getpid());
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
    XMapWindow(display, window);
    XSync(display, False);

    TonePlayer player;
    if (!player.Open(playerBuffer)) return 1;
    player.Start();
    const std::string sinkInput = SinkInputOfTone();
    if (sinkInput.empty()) {
        std::fprintf(stderr, "the tone's sink input did not appear\n");
        return 1;
    }
    for (int wait = 0; !player.Sounding(); ++wait) {
        if (wait == 1000) {
            std::fprintf(stderr, "the tone did not start playing\n");
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    Capture sonquill{"Sonquill"}, parec{"parec"};
    // Room for the whole run, so that no copy of a growing buffer keeps the reads waiting.
    for (Capture* capture : {&sonquill, &parec}) {
        capture->samples.reserve(static_cast<std::size_t>((seconds + 10) * kToneRate * 2));
        capture->arrivals.reserve(static_cast<std::size_t>((seconds + 10) * 1000));
    }
    if (!sonquill.Spawn({argv[1], "window:" + std::to_string(window) + ":soak"}) ||
        !parec.Spawn({"parec", "--monitor-stream=" + sinkInput, "--raw", "--latency-msec=10"})) {
        std::fprintf(stderr, "could not start the captures\n");
        return 1;
    }
    const double steady = Now() + kSteadyAfterSeconds;
    const double end = Now() + seconds;
    while (Now() < end) {
        if (sonquill.steadyFrom == 0 && Now() >= steady && end - steady > kSteadyAfterSeconds) {
            sonquill.CountSteadyCost();
            parec.CountSteadyCost();
        }
        pollfd ready[2] = {{sonquill.output, POLLIN, 0}, {parec.output, POLLIN, 0}};
        if (::poll(ready, 2, 100) <= 0) continue;
        if (ready[0].revents) sonquill.Read();
        if (ready[1].revents) parec.Read();
    }
    sonquill.End();
    parec.End();
    player.Stop();

    const Checked ours = Check(sonquill);
    Checked reference = Check(parec);
    if (ours.arrivals.empty() || reference.arrivals.empty()) {
        std::printf("%s captured no tone\n", ours.arrivals.empty() ? "Sonquill" : "parec");
        return 1;
    }
    // Put parec's tone frames on Sonquill's count: they differ by whole seconds.
    const double apart = std::round(Earliest(ours) - Earliest(reference));
    for (Arrival& arrival : reference.arrivals) arrival.offset += apart;
    const std::map<int64_t, double> starts = Starts(ours, reference);
    const double ourMedian = Report("Sonquill", ours, starts, sonquill.samples.size() / 2);
    const double parecMedian = Report("parec", reference, starts, parec.samples.size() / 2);
    std::printf("latency ratio Sonquill/parec (medians): %.2f\n", ourMedian / parecMedian);
    // A break of the played tone itself shows in both captures alike.
    std::vector<std::pair<ToneBreak::Kind, std::size_t>> played;
    for (const ToneBreak& toneBreak : reference.continuity.breaks) {
        played.emplace_back(toneBreak.kind, toneBreak.frames);
    }
    std::size_t own = 0;
    for (const ToneBreak& toneBreak : ours.continuity.breaks) {
        const auto same = std::find(played.begin(), played.end(),
                                    std::make_pair(toneBreak.kind, toneBreak.frames));
        if (same != played.end()) {
            played.erase(same);
        } else {
            ++own;
        }
    }
    std::printf("Sonquill breaks that parec did not see: %zu\n", own);

    const CostFigures ourCost = ReportCost(sonquill);
    const CostFigures parecCost = ReportCost(parec);
    std::printf(
        "cost ratios Sonquill/parec: reads %.2f, CPU %.2f (steady %.2f), context switches %.2f, "
        "peak memory %.2f, first byte %.2f\n",
        ourCost.readsPerSecond / parecCost.readsPerSecond,
        ourCost.cpuPerAudioSecond / parecCost.cpuPerAudioSecond,
        ourCost.steadyCpuPerSecond / parecCost.steadyCpuPerSecond,
        ourCost.switchesPerSecond / parecCost.switchesPerSecond,
        ourCost.peakMegabytes / parecCost.peakMegabytes,
        ourCost.firstByteMilliseconds / parecCost.firstByteMilliseconds);
    return 0;
}
