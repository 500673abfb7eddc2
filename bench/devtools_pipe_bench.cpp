// The Linux host's DevTools pipe reader under a page's oversized input: a stand-in for Chromium
// writes a paused request whose body, or a binding call whose payload, is far beyond what the
// host takes, as Chromium writes them, and right behind it the reply to a command that waits
// meanwhile. Prints for each how long the reader took, how long the reply came after the
// message's last byte, what the host made of the input, and the process's peak memory.
//   devtools_pipe_bench [MiB [scenario]]   (default: 1024, every scenario whose name holds the
//   given text)

#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "devtools_connection.h"
#include "devtools_transport.h"
#include "post_data.h"

namespace {

using Clock = std::chrono::steady_clock;
using nlohmann::json;
using namespace platform;

// A message as a series of pieces, some repeated: written without ever being held whole.
struct Piece {
    std::string text;
    std::size_t repeat = 1;
};

struct Scenario {
    const char* name;
    std::vector<Piece> message;
};

// The peak resident memory since the last reset, in MiB.
long peak_mib() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10) / 1024;
    }
    return -1;
}

void reset_peak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

void write_all(int socket, std::string_view bytes) {
    while (!bytes.empty()) {
        const auto written = ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (written <= 0) {
            std::perror("send");
            std::exit(1);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

// Writes `text` `repeat` times, a mebibyte or so per send.
void write_repeated(int socket, const std::string& text, std::size_t repeat) {
    const std::size_t per_chunk = std::max<std::size_t>(1, (std::size_t{1} << 20) / text.size());
    std::string chunk;
    for (std::size_t i = 0; i < per_chunk; ++i) chunk += text;
    for (std::size_t left = repeat; left > 0;) {
        const auto now = std::min(left, per_chunk);
        write_all(socket, std::string_view(chunk).substr(0, now * text.size()));
        left -= now;
    }
}

void run(const Scenario& scenario) {
    int sockets[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, sockets) != 0) {
        std::perror("socketpair");
        std::exit(1);
    }
    const int browser = sockets[1];
    devtools::PipeTransport transport{UniqueFd(sockets[0])};
    std::string outcome = "nothing arrived";
    devtools::Connection connection(transport, [&](devtools::Event event) {
        if (event.method == "Fetch.requestPaused") {
            chromium::post_data_reader(std::move(event.params["request"]))(
                kLongestPageInput, [&](common::Result<IpcBody> body) {
                    outcome = !body             ? "body unreadable"
                              : body->too_large ? "body too large"
                                                : "body of " + std::to_string(body->bytes.size());
                });
        } else if (event.method == "Runtime.bindingCalled") {
            outcome = event.params.value("payload", json()).is_boolean() ? "payload left out"
                                                                         : "payload kept";
        }
    });
    std::thread reader([&] {
        transport.read_until_closed(
            [&](std::string message) { connection.handle_message(std::move(message)); });
        connection.handle_closed();
    });

    reset_peak();
    const long before = peak_mib();
    std::promise<Clock::time_point> replied;
    (void)connection.call("Browser.getVersion", json::object(), "",
                          [&](common::Result<json>) { replied.set_value(Clock::now()); });
    const auto start = Clock::now();
    std::size_t size = 0;
    for (const auto& piece : scenario.message) {
        write_repeated(browser, piece.text, piece.repeat);
        size += piece.text.size() * piece.repeat;
    }
    write_all(browser, std::string_view("\0", 1));
    const auto last_byte = Clock::now();
    write_all(browser, std::string_view("{\"id\":1,\"result\":{}}\0", 21));
    const auto reply = replied.get_future().get();
    ::shutdown(browser, SHUT_WR);
    reader.join();
    ::close(browser);

    const double seconds = std::chrono::duration<double>(last_byte - start).count();
    std::printf(
        "%-32s %7.0f MiB in %6.2f s (%5.2f GiB/s), reply %6.1f ms after, %s, "
        "peak %ld MiB (from %ld)\n",
        scenario.name, size / 1048576.0, seconds, size / 1073741824.0 / seconds,
        std::chrono::duration<double, std::milli>(reply - last_byte).count(), outcome.c_str(),
        peak_mib(), before);
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t mebibytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1024;
    const std::size_t bytes = mebibytes << 20;
    const std::string_view only = argc > 2 ? argv[2] : "";
    // Chromium writes a paused request's body as text and again as base64 parts.
    const std::string request_head =
        R"({"method":"Fetch.requestPaused","params":{"requestId":"interception-job-1.0",)"
        R"("request":{"url":"http://ipc.localhost/echo","method":"POST","headers":{)"
        R"("Content-Type":"application/octet-stream","Origin":"https://hub.example"},)"
        R"("postData":")";
    const std::string request_middle = R"(","hasPostData":true,"postDataEntries":[{"bytes":")";
    const std::string request_tail =
        R"("}],"initialPriority":"High"},"frameId":"F","resourceType":"Fetch"},"sessionId":"S"})";
    const std::string binding_head =
        R"({"method":"Runtime.bindingCalled","params":{"name":"post","payload":")";
    const std::string binding_tail = R"(","executionContextId":1},"sessionId":"S"})";
    const std::vector<Scenario> scenarios = {
        {"request body, text",
         {{request_head}, {"x", bytes}, {request_middle}, {"eHh4", bytes / 3}, {request_tail}}},
        {"request body, zero bytes",
         {{request_head},
          {"\\u0000", bytes},
          {request_middle},
          {"AAAA", bytes / 3},
          {request_tail}}},
        {"posted message, text", {{binding_head}, {"m", bytes}, {binding_tail}}},
        {"posted message, quotes", {{binding_head}, {"\\\"", bytes / 2}, {binding_tail}}},
    };
    std::printf("Each message carries %zu MiB from the page; the host takes %zu MiB.\n", mebibytes,
                kLongestPageInput >> 20);
    for (const auto& scenario : scenarios) {
        if (std::string_view(scenario.name).find(only) != std::string_view::npos) run(scenario);
    }
    return 0;
}
