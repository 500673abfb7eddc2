// Stands in for the capture helper in tests. Its one argument picks the behaviour:
//   "bytes:N"  writes N bytes (byte i has the value i % 251) to standard output, then exits;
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

int main(int argc, char** argv) {
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode.rfind("window:", 0) == 0) {
        std::ifstream mode_file(std::string(argv[0]) + ".mode");
        std::getline(mode_file, mode);
    }
    make_stdout_binary();
    if (mode.rfind("bytes:", 0) == 0) {
        const long count = std::strtol(mode.c_str() + 6, nullptr, 10);
        std::vector<unsigned char> bytes(static_cast<std::size_t>(count));
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<unsigned char>(i % 251);
        std::fwrite(bytes.data(), 1, bytes.size(), stdout);
        return 0;
    }
    if (mode == "silent") {
        for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
    }
    return 3;
}
