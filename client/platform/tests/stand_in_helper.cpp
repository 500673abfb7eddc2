// Stands in for the capture helper in tests and benchmarks. Its one argument picks the behaviour:
//   "bytes:N"  writes N bytes (byte i has the value i % 251) to standard output, then exits;
//   "stream:N:realtime" and "stream:N:fullspeed" write the same N bytes in writes of 10 ms of
//              audio (441 frames of 4 bytes), at the capture stream's rate or as fast as the
//              pipe takes them, then exit;
//   "silent"   writes nothing and waits to be terminated;
//   a share-source id ("window:...") reads the behaviour from the file named like the program
//   with ".mode" appended, so a test can script a helper that the client starts;
//   anything else exits at once with code 3.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

// Makes standard output carry bytes unchanged (Windows would turn "\n" into "\r\n").
void make_stdout_binary();

namespace {

constexpr std::size_t kPeriodBytes = 441 * 4;
constexpr auto kPeriod = std::chrono::milliseconds(10);

std::vector<unsigned char> known_bytes(long count) {
    std::vector<unsigned char> bytes(static_cast<std::size_t>(std::max(count, 0L)));
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i % 251);
    return bytes;
}

enum class Pace { RealTime, FullSpeed };

void write_stream(const std::vector<unsigned char>& bytes, Pace pace) {
    // Paced against a fixed schedule, so late wake-ups do not add up to a slower stream.
    auto next = std::chrono::steady_clock::now();
    for (std::size_t offset = 0; offset < bytes.size(); offset += kPeriodBytes) {
        if (pace == Pace::RealTime) {
            std::this_thread::sleep_until(next);
            next += kPeriod;
        }
        std::fwrite(bytes.data() + offset, 1, std::min(kPeriodBytes, bytes.size() - offset),
                    stdout);
        std::fflush(stdout);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode.rfind("window:", 0) == 0) {
        std::ifstream mode_file(std::string(argv[0]) + ".mode");
        std::getline(mode_file, mode);
    }
    make_stdout_binary();
    if (mode.rfind("bytes:", 0) == 0) {
        const auto bytes = known_bytes(std::strtol(mode.c_str() + 6, nullptr, 10));
        std::fwrite(bytes.data(), 1, bytes.size(), stdout);
        return 0;
    }
    if (mode.rfind("stream:", 0) == 0) {
        char* pace = nullptr;
        const auto bytes = known_bytes(std::strtol(mode.c_str() + 7, &pace, 10));
        if (std::string(pace) == ":realtime") {
            write_stream(bytes, Pace::RealTime);
        } else if (std::string(pace) == ":fullspeed") {
            write_stream(bytes, Pace::FullSpeed);
        } else {
            return 3;
        }
        return 0;
    }
    if (mode == "silent") {
        for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
    }
    return 3;
}
