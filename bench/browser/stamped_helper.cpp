// Stands in for Sonquill in the browser benchmarks: writes 8192-byte blocks to standard output,
// each beginning with the marker "VORM", four zero bytes and the CLOCK_REALTIME of its write in
// microseconds (little-endian), the rest silence, one block every <ms> milliseconds, where the
// file named like the program with ".mode" appended holds "paced:<ms>". Runs until killed, as the
// real helper does.

#include <time.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

namespace {

constexpr std::size_t kBlockSize = 8192;

std::uint64_t realtime_microseconds() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000000u +
           static_cast<std::uint64_t>(now.tv_nsec) / 1000u;
}

bool write_all(const unsigned char* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t written = write(1, bytes, size);
        if (written <= 0) return false;
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace

int main(int, char* argv[]) {
    std::string mode;
    std::ifstream(std::string(argv[0]) + ".mode") >> mode;
    if (mode.rfind("paced:", 0) != 0) return 2;
    const auto period = std::chrono::milliseconds(std::stoi(mode.substr(6)));

    std::array<unsigned char, kBlockSize> block{};
    std::memcpy(block.data(), "VORM", 4);
    auto next = std::chrono::steady_clock::now();
    for (;;) {
        std::this_thread::sleep_until(next);
        next += period;
        // The host is little-endian, as the page reads it.
        const std::uint64_t stamp = realtime_microseconds();
        std::memcpy(block.data() + 8, &stamp, sizeof stamp);
        if (!write_all(block.data(), block.size())) return 0;
    }
}
