// Sonquill end to end on Linux: its own Xvfb and PulseAudio server (a null sink, in a private
// runtime folder), a window whose process tree plays 440 Hz while an unrelated process plays
// 1000 Hz, and the real binary capturing that window.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "RunProcess.h"
#include "tone_continuity.h"
#include "tone_signal.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;

enum class ErrorStream { Discarded, Kept };

// A child process in a process group of its own, with its standard output on a pipe and its
// standard error discarded or kept in a pipe; ended with the whole group.
class Child {
  public:
    explicit Child(const std::vector<std::string>& command,
                   ErrorStream errorStream = ErrorStream::Discarded) {
        int out[2];
        int err[2] = {-1, -1};
        if (::pipe2(out, O_CLOEXEC) != 0) return;
        if (errorStream == ErrorStream::Kept && ::pipe2(err, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        if (errorStream == ErrorStream::Kept) {
            posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        } else {
            posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        }
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        std::vector<char*> argv;
        for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
        argv.push_back(nullptr);
        if (posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        ::close(out[1]);
        output = out[0];
        if (err[1] >= 0) ::close(err[1]);
        error = err[0];
    }
    ~Child() {
        End(SIGKILL);
        if (output >= 0) ::close(output);
        if (error >= 0) ::close(error);
    }

    // What the process wrote to standard error; call after it has ended.
    std::string ErrorText() const {
        std::string text;
        char chunk[4096];
        ssize_t got = 0;
        while (error >= 0 && (got = ::read(error, chunk, sizeof chunk)) > 0) {
            text.append(chunk, static_cast<std::size_t>(got));
        }
        return text;
    }

    // Reads from standard output until count bytes or the end, waiting at most timeout.
    std::string Read(std::size_t count, std::chrono::milliseconds timeout = 10s) {
        std::string bytes;
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (bytes.size() < count && std::chrono::steady_clock::now() < deadline) {
            pollfd ready{output, POLLIN, 0};
            if (::poll(&ready, 1, 100) <= 0) continue;
            char chunk[65536];
            const ssize_t got = ::read(output, chunk, std::min(sizeof chunk, count - bytes.size()));
            if (got <= 0) break;
            bytes.append(chunk, static_cast<std::size_t>(got));
        }
        return bytes;
    }

    std::string ReadLine() {
        std::string line;
        while (true) {
            const std::string next = Read(1);
            if (next.empty() || next == "\n") return line;
            line += next;
        }
    }

    void Signal(int signal) const { ::kill(pid, signal); }

    // Signals the process group and returns the exit code (-1 when killed by a signal).
    int End(int signal) {
        if (pid <= 0) return -1;
        ::kill(-pid, signal);
        return Wait();
    }

    // Waits for the process to end and returns its exit code (-1 when killed by a signal), or
    // gives up (-2) after timeout. Meanwhile it reads and drops what the process still writes, as
    // its client would: a process stopping with a full pipe would otherwise wait on the test.
    int Wait(std::chrono::milliseconds timeout = 30s) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        int status = 0;
        while (pid > 0 && ::waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) return -2;
            pollfd ready{output, POLLIN, 0};
            char chunk[65536];
            if (::poll(&ready, 1, 10) > 0 && ::read(output, chunk, sizeof chunk) <= 0) {
                ::close(output);  // the end of the pipe: nothing more to drain
                output = -1;
            }
        }
        if (pid <= 0) return -1;
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Closes the reading end of standard output, as a client that has gone.
    void CloseOutput() {
        ::close(output);
        output = -1;
    }

    int StandardOutput() const { return output; }

  private:
    pid_t pid = -1;
    int output = -1;
    int error = -1;
};

std::string BuildPath(const char* relative) {
    return std::string(TESTS_BINARY_DIR) + relative;
}

// Power of one frequency in the left channel (Goertzel).
double PowerAt(const std::vector<int16_t>& samples, double frequency) {
    const double coefficient = 2 * std::cos(2 * M_PI * frequency / 44100);
    double previous = 0, beforePrevious = 0;
    for (int16_t sample : samples) {
        const double current = sample + coefficient * previous - beforePrevious;
        beforePrevious = previous;
        previous = current;
    }
    return previous * previous + beforePrevious * beforePrevious -
           coefficient * previous * beforePrevious;
}

std::vector<int16_t> LeftChannel(const std::string& pcm) {
    std::vector<int16_t> left(pcm.size() / 4);
    for (std::size_t i = 0; i < left.size(); ++i) {
        std::memcpy(&left[i], pcm.data() + 4 * i, 2);
    }
    return left;
}

std::vector<int16_t> Samples(const std::string& pcm) {
    std::vector<int16_t> samples(pcm.size() / 2);
    std::memcpy(samples.data(), pcm.data(), samples.size() * 2);
    return samples;
}

// The continuity check itself, on made-up captures: silence, then the tone from its frame 0,
// with one break at capture frame 30000.
TEST(ToneContinuityTest, FindsAndMeasuresEachKindOfBreak) {
    constexpr uint32_t kFrequency = 443;
    constexpr std::size_t kLead = 500;
    constexpr std::size_t kBreakAt = 30000;
    struct Case {
        const char* name;
        std::size_t zeros;     // silent frames at the break
        std::size_t skipped;   // tone frames missing at the break
        std::size_t repeated;  // tone frames played again at the break
        std::vector<ToneBreak> expected;
    };
    using Kind = ToneBreak::Kind;
    const std::vector<Case> cases = {
        {"unbroken", 0, 0, 0, {}},
        {"one packet of silence inserted", 441, 0, 0, {{Kind::InsertedFrames, kBreakAt, 441}}},
        {"silence in place of audio", 441, 441, 0, {{Kind::Gap, kBreakAt, 441}}},
        {"audio skipped", 0, 220, 0, {{Kind::DroppedFrames, kBreakAt, 220}}},
        {"audio repeated", 0, 0, 300, {{Kind::InsertedFrames, kBreakAt, 300}}},
        {"silence shorter than the audio lost",
         100,
         441,
         0,
         {{Kind::Gap, kBreakAt, 100}, {Kind::DroppedFrames, kBreakAt, 341}}},
    };
    for (const Case& test : cases) {
        std::vector<int16_t> capture(2 * kLead, 0);
        uint64_t tone = 0;
        const auto play = [&](std::size_t frames) {
            for (std::size_t i = 0; i < frames; ++i, ++tone) {
                capture.push_back(ToneSample(tone, kFrequency));
                capture.push_back(ToneSample(tone, kFrequency));
            }
        };
        play(kBreakAt - kLead);
        capture.resize(capture.size() + 2 * test.zeros, 0);
        tone += test.skipped;
        tone -= test.repeated;
        play(20000);

        const ToneContinuity continuity = CheckToneContinuity(capture, kFrequency);
        ASSERT_TRUE(continuity.toneFound) << test.name;
        // The tone's frame 0 is a zero sample, so the first sound is one frame later.
        EXPECT_EQ(continuity.firstToneFrame, kLead) << test.name;
        ASSERT_EQ(continuity.breaks.size(), test.expected.size()) << test.name;
        for (std::size_t i = 0; i < test.expected.size(); ++i) {
            EXPECT_EQ(Describe(continuity.breaks[i]), Describe(test.expected[i])) << test.name;
        }
    }
}

TEST(ToneContinuityTest, SilenceOrAnotherSoundIsNoTone) {
    EXPECT_FALSE(CheckToneContinuity(std::vector<int16_t>(88200, 0), 443).toneFound);
    std::vector<int16_t> other;
    for (uint64_t frame = 0; frame < 44100; ++frame) {
        other.push_back(ToneSample(frame, 440));
        other.push_back(ToneSample(frame, 440));
    }
    EXPECT_FALSE(CheckToneContinuity(other, 443).toneFound);
}

class CaptureEndToEndTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        char folder[] = "/tmp/sonquill-e2e-XXXXXX";
        ASSERT_NE(::mkdtemp(folder), nullptr);
        runtimeFolder = new std::string(folder);
        ::setenv("XDG_RUNTIME_DIR", folder, 1);
        ::setenv("HOME", folder, 1);

        xvfb = new Child({"Xvfb", "-displayfd", "1", "-nolisten", "tcp"});
        const std::string display = xvfb->ReadLine();
        ASSERT_FALSE(display.empty()) << "Xvfb did not start";
        ::setenv("DISPLAY", (":" + display).c_str(), 1);

        pulse = new Child({"pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "-n",
                           "--load=module-null-sink sink_name=sonquill_test",
                           "--load=module-native-protocol-unix"});
        const std::string socket = *runtimeFolder + "/pulse/native";
        for (int i = 0; i < 100 && !std::filesystem::exists(socket); ++i) {
            std::this_thread::sleep_for(100ms);
        }
        ASSERT_TRUE(std::filesystem::exists(socket)) << "PulseAudio did not start";
    }

    static void TearDownTestSuite() {
        delete pulse;
        delete xvfb;
        std::filesystem::remove_all(*runtimeFolder);
        delete runtimeFolder;
    }

    static std::string WindowArgument(const std::string& handle) {
        return "window:" + handle + ":morvy";
    }

    static inline std::string* runtimeFolder = nullptr;
    static inline Child* xvfb = nullptr;
    static inline Child* pulse = nullptr;
};

TEST_F(CaptureEndToEndTest, CapturesTheWindowsProcessTreeAndNothingElse) {
    Child window({BuildPath("/tone_window"), "440"});
    const std::string handle = window.ReadLine();
    ASSERT_FALSE(handle.empty());
    Child unrelated({BuildPath("/tone_window"), "--play", "1000"});

    Child capture({SONQUILL_PATH, WindowArgument(handle)}, ErrorStream::Kept);
    const std::string pcm = capture.Read(3 * 176400);
    capture.Signal(SIGINT);
    EXPECT_EQ(capture.Wait(), 0);
    EXPECT_EQ(capture.ErrorText(), "");
    ASSERT_EQ(pcm.size(), 3u * 176400);

    // The last second, once the child's tone has surely joined.
    const std::string lastSecond = pcm.substr(pcm.size() - 176400);
    const std::vector<int16_t> left = LeftChannel(lastSecond);
    double strongest = 0;
    int dominant = 0;
    for (int frequency = 100; frequency <= 2000; frequency += 20) {
        const double power = PowerAt(left, frequency);
        if (power > strongest) strongest = power, dominant = frequency;
    }
    EXPECT_EQ(dominant, 440);
    EXPECT_LT(PowerAt(left, 1000), PowerAt(left, 440) * 1e-4);
}

TEST_F(CaptureEndToEndTest, SilenceUntilTheTreeStartsPlayingThenItsTone) {
    Child window({BuildPath("/tone_window"), "440", "1500"});
    const std::string handle = window.ReadLine();
    ASSERT_FALSE(handle.empty());
    Child capture({SONQUILL_PATH, WindowArgument(handle)});
    const std::string pcm = capture.Read(4 * 176400);
    ASSERT_EQ(pcm.size(), 4u * 176400);

    EXPECT_EQ(pcm.substr(0, 176400 / 2), std::string(176400 / 2, '\0'));
    const std::vector<int16_t> left = LeftChannel(pcm.substr(pcm.size() - 176400));
    EXPECT_GT(PowerAt(left, 440), 1e4 * PowerAt(left, 1000));
    EXPECT_GT(PowerAt(left, 440), 1e12);
}

// Every frame of the tree's tone, over tens of seconds from its first sound on, follows the
// tone's phase: nothing lost, inserted or dropped.
TEST_F(CaptureEndToEndTest, TheTreesToneArrivesSampleExact) {
    constexpr uint32_t kFrequency = 443;
    constexpr std::size_t kSeconds = 25;
    Child window({BuildPath("/tone_window"), std::to_string(kFrequency)});
    const std::string handle = window.ReadLine();
    ASSERT_FALSE(handle.empty());
    Child capture({SONQUILL_PATH, WindowArgument(handle)}, ErrorStream::Kept);
    const std::string pcm = capture.Read(kSeconds * 176400, std::chrono::seconds(kSeconds + 15));
    capture.Signal(SIGINT);
    EXPECT_EQ(capture.Wait(), 0);
    EXPECT_EQ(capture.ErrorText(), "");
    ASSERT_EQ(pcm.size(), kSeconds * 176400);

    const ToneContinuity continuity = CheckToneContinuity(Samples(pcm), kFrequency);
    ASSERT_TRUE(continuity.toneFound);
    EXPECT_LT(continuity.firstToneFrame, 2u * 44100);
    for (const ToneBreak& toneBreak : continuity.breaks) ADD_FAILURE() << Describe(toneBreak);
}

// A reader that reads nothing for a few seconds, or a capture that does not run as long: what
// waits for it meanwhile, in the capture or in the server, reaches the reader, every frame.
TEST_F(CaptureEndToEndTest, NothingIsLostWhileTheReaderOrTheCaptureIsHeldUp) {
    constexpr uint32_t kFrequency = 443;
    Child window({BuildPath("/tone_window"), std::to_string(kFrequency)});
    const std::string handle = window.ReadLine();
    ASSERT_FALSE(handle.empty());
    struct Case {
        const char* name;
        bool captureStopped;
    };
    for (const Case test : {Case{"reader held up", false}, Case{"capture stopped", true}}) {
        Child capture({SONQUILL_PATH, WindowArgument(handle)}, ErrorStream::Kept);
        std::string pcm = capture.Read(176400);
        if (test.captureStopped) capture.Signal(SIGSTOP);
        std::this_thread::sleep_for(2500ms);
        if (test.captureStopped) capture.Signal(SIGCONT);
        pcm += capture.Read(4 * 176400);
        capture.Signal(SIGINT);
        EXPECT_EQ(capture.Wait(), 0) << test.name;
        EXPECT_EQ(capture.ErrorText(), "") << test.name;
        ASSERT_EQ(pcm.size(), 5u * 176400) << test.name;

        const ToneContinuity continuity = CheckToneContinuity(Samples(pcm), kFrequency);
        ASSERT_TRUE(continuity.toneFound) << test.name;
        for (const ToneBreak& toneBreak : continuity.breaks) {
            ADD_FAILURE() << test.name << ": " << Describe(toneBreak);
        }
    }
}

// Ctrl+C, Ctrl+Break and the closing of the console, as their signals: each stops the capture
// and the run ends well, the close too although the process ends once its handler returns.
TEST_F(CaptureEndToEndTest, ConsoleEventsEndTheCaptureQuietly) {
    Child window({BuildPath("/tone_window"), "440"});
    const std::string handle = window.ReadLine();
    ASSERT_FALSE(handle.empty());
    for (const int signal : {SIGINT, SIGQUIT, SIGHUP}) {
        Child capture({SONQUILL_PATH, WindowArgument(handle)}, ErrorStream::Kept);
        EXPECT_EQ(capture.Read(4410 * 4).size(), 4410u * 4) << signal;
        capture.Signal(signal);
        EXPECT_EQ(capture.Wait(), 0) << signal;
        EXPECT_EQ(capture.ErrorText(), "") << signal;
    }
}

// nohup starts a program with SIGHUP ignored, a script's background job with SIGINT and SIGQUIT
// ignored: such a signal changes nothing, the capture goes on past what the pipe can hold, and
// another console event stops it.
TEST_F(CaptureEndToEndTest, AConsoleSignalInheritedAsIgnoredStaysIgnored) {
    Child window({BuildPath("/tone_window"), "440"});
    const std::string handle = window.ReadLine();
    ASSERT_FALSE(handle.empty());
    struct Case {
        int ignored;
        int stop;
    };
    for (const Case c : {Case{SIGHUP, SIGINT}, Case{SIGINT, SIGQUIT}, Case{SIGQUIT, SIGINT}}) {
        struct sigaction ignore {};
        struct sigaction previous {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(c.ignored, &ignore, &previous);
        Child capture({SONQUILL_PATH, WindowArgument(handle)}, ErrorStream::Kept);
        ::sigaction(c.ignored, &previous, nullptr);
        EXPECT_EQ(capture.Read(4410 * 4).size(), 4410u * 4) << c.ignored;
        capture.Signal(c.ignored);
        EXPECT_EQ(capture.Read(176400).size(), 176400u) << c.ignored;
        capture.Signal(c.stop);
        EXPECT_EQ(capture.Wait(), 0) << c.ignored;
        EXPECT_EQ(capture.ErrorText(), "") << c.ignored;
    }
}

TEST_F(CaptureEndToEndTest, AReaderThatGoesEndsTheRun) {
    Child window({BuildPath("/tone_window"), "440"});
    const std::string handle = window.ReadLine();
    ASSERT_FALSE(handle.empty());
    Child capture({SONQUILL_PATH, WindowArgument(handle)}, ErrorStream::Kept);
    EXPECT_EQ(capture.Read(4410 * 4).size(), 4410u * 4);
    capture.CloseOutput();
    EXPECT_EQ(capture.Wait(10s), 0);
    EXPECT_EQ(capture.ErrorText(), "");
}

TEST_F(CaptureEndToEndTest, AClosedStandardOutputIsRefused) {
    Child window({BuildPath("/tone_window"), "440"});
    const std::string handle = window.ReadLine();
    const ProcessResult result =
        RunProcess(SONQUILL_PATH, {WindowArgument(handle)}, StandardOutput::Closed);
    EXPECT_EQ(result.exitCode, 6);
    EXPECT_EQ(result.err, "Saída de áudio indisponível.\n");
}

TEST_F(CaptureEndToEndTest, AWindowThatHasClosedIsGone) {
    std::string handle;
    {
        Child window({BuildPath("/tone_window"), "440"});
        handle = window.ReadLine();
    }
    const ProcessResult result = RunProcess(SONQUILL_PATH, {WindowArgument(handle)});
    EXPECT_EQ(result.exitCode, 5);
    EXPECT_EQ(result.err, "Janela não existe mais.\n");
}

// Without a server the activation fails, which shows that each spelling of the handle found
// the window.
TEST_F(CaptureEndToEndTest, EverySpellingOfTheHandleReachesTheActivation) {
    Child window({BuildPath("/tone_window"), "440"});
    const std::string handle = window.ReadLine();
    const std::string silentFolder = *runtimeFolder + "/no-server";
    std::filesystem::create_directory(silentFolder);
    const std::string serverFolder = std::getenv("XDG_RUNTIME_DIR");
    ::setenv("XDG_RUNTIME_DIR", silentFolder.c_str(), 1);
    for (const std::string& argument :
         {WindowArgument(handle), "window: " + handle + ":x", "window:+" + handle + ":x",
          "window:000" + handle + ":", "window:" + handle + ":a:b:c",
          "window:" + handle + "xyz:x"}) {
        const ProcessResult result = RunProcess(SONQUILL_PATH, {argument});
        EXPECT_EQ(result.exitCode, 7) << argument;
        EXPECT_EQ(result.err, "Falha ao iniciar captura: 0x88890010\n") << argument;
        EXPECT_EQ(result.out, "") << argument;
    }
    ::setenv("XDG_RUNTIME_DIR", serverFolder.c_str(), 1);
}

}  // namespace
