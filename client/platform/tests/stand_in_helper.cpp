// Stands in for the capture helper in tests. Its one argument picks the behaviour:
//   "bytes:N"  writes N bytes (byte i has the value i % 251) to standard output, then exits;
//   "bytes-then-silent:N" writes those N bytes, then waits to be terminated;
//   "silent"   writes nothing and waits to be terminated;
//   a share-source id ("window:...") reads the behaviour from the file named like the program
//   with ".mode" appended, so a test can script a helper that the client starts;
//   anything else exits at once with code 3.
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

void write_bytes(const std::string& count_text) {
    const long count = std::strtol(count_text.c_str(), nullptr, 10);
    std::vector<unsigned char> bytes(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i % 251);
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    std::fflush(stdout);
}

[[noreturn]] void wait_to_be_terminated() {
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

}  // namespace

int main(int argc, char** argv) {
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode.rfind("window:", 0) == 0) {
        std::ifstream mode_file(std::string(argv[0]) + ".mode");
        std::getline(mode_file, mode);
    }
    make_stdout_binary();
    const std::string bytes = "bytes:", bytes_then_silent = "bytes-then-silent:";
    if (mode.rfind(bytes, 0) == 0) {
        write_bytes(mode.substr(bytes.size()));
        return 0;
    }
    if (mode.rfind(bytes_then_silent, 0) == 0) {
        write_bytes(mode.substr(bytes_then_silent.size()));
        wait_to_be_terminated();
    }
    if (mode == "silent") wait_to_be_terminated();
    return 3;
}
