// Hostile input for every reader that a page reaches before its call's key is checked: each
// reader's worst known shapes at 1, 4 and 16 MiB. Prints the processor time of each size, the worst
// time per MiB and how the time grows from 4 to 16 MiB (4 for a linear reader), and marks a shape
// that takes more than 0.5 s per MiB or grows more than 4.5 times. Exits 1 when any shape does.

#include <malloc.h>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "bridge/events/event_arguments.h"
#include "bridge/invoke_endpoint.h"
#include "bridge/posted_message.h"
#include "colliding_names.h"
#include "devtools_connection.h"
#include "devtools_transport.h"
#include "lone_surrogates.h"
#include "post_data.h"

namespace {

using nlohmann::json;

constexpr std::size_t kMiB = std::size_t{1} << 20;
constexpr double kMostSecondsPerMiB = 0.5;
constexpr double kMostGrowth = 4.5;
// A size that took longer than this has missed the goal already: the next, four times larger,
// is skipped.
constexpr double kLongestRun = 4 * kMostSecondsPerMiB;

// Repeats `unit` until the text holds `bytes` bytes or more.
std::string repeated(std::string_view unit, std::size_t bytes) {
    std::string text;
    text.reserve(bytes + unit.size());
    while (text.size() < bytes) text += unit;
    return text;
}

// Members `"<name>":0` until the text holds about `bytes` bytes; `names` gives the n-th name.
std::string members(std::size_t bytes, const std::function<std::string(std::size_t)>& names) {
    std::string text;
    for (std::size_t n = 0; text.size() < bytes; ++n) {
        if (n > 0) text += ',';
        text += json(names(n)).dump() + ":0";
    }
    return text;
}

std::string colliding_members(std::size_t bytes) {
    // A member takes about 30 bytes, its escapes included: a name for every 24 is plenty.
    const auto names = bridge::testing::names_sharing_one_hash(bytes / 24);
    return members(bytes, [&](std::size_t n) { return names.at(n); });
}

// ---- The message reader: a posted message's text and its document's address.

std::string message(std::string_view payload, std::string_view rest = {}) {
    std::string text = R"({"cmd":"app_info","callback":1,"error":2,"payload":)";
    text += payload;
    text += R"(,"__MORVY_INVOKE_KEY__":"k")";
    if (!rest.empty()) text += "," + std::string(rest);
    return text + "}";
}

std::function<void()> read_message(std::string text,
                                   std::string source = "https://hub.tessovis-hub.example/app") {
    return [message = platform::PostedMessage{std::move(text), std::move(source), {}}] {
        auto call = bridge::read_posted_message(message, "main");
        (void)call;
    };
}

// Arrays nested as deep as the reader allows, inside the payload array.
std::string nests(std::size_t bytes) {
    constexpr std::size_t kDeepest = 254;  // the message and the payload take two of 256 levels
    const std::string one = std::string(kDeepest, '[') + std::string(kDeepest, ']');
    return "[" + repeated(one + ",", bytes) + "0]";
}

std::string long_prefix_name(std::size_t n) {
    return std::string(1000, 'p') + std::to_string(n);
}

std::string header_names(std::size_t bytes) {
    return members(bytes, [](std::size_t n) { return "x-h" + std::to_string(n); });
}

// ---- The endpoint: a request's head, its media type first.

std::function<void()> read_endpoint(std::string url, std::string content_type,
                                    std::vector<platform::HttpHeader> extra = {}) {
    platform::IpcRequest request{"POST", std::move(url), std::move(extra), "{}", {}, nullptr};
    request.headers.insert(request.headers.end(), {{"Content-Type", std::move(content_type)},
                                                   {"Morvy-Invoke-Key", "rT3^x.w9Ld{0Qk@Zp!Hb"},
                                                   {"Origin", "https://hub.tessovis-hub.example"},
                                                   {"Morvy-Callback", "1"},
                                                   {"Morvy-Error", "2"}});
    return [request = std::move(request)] {
        auto call = bridge::read_endpoint_request(request, "main");
        (void)call;
    };
}

std::vector<platform::HttpHeader> headers(std::size_t bytes) {
    std::vector<platform::HttpHeader> list;
    for (std::size_t total = 0; total < bytes; total += list.back().name.size() + 2) {
        list.push_back({"x-h" + std::to_string(list.size()), "v"});
    }
    return list;
}

// ---- The event commands' arguments, from a call's JSON value.

std::function<void()> read_listen(json arguments) {
    return [body = framework::InvokeBody(std::move(arguments))] {
        auto read = bridge::read_listen_arguments(body);
        (void)read;
    };
}

json listen_arguments(std::string event, json target) {
    return {{"event", std::move(event)}, {"target", std::move(target)}, {"handler", 1}};
}

// ---- The DevTools host: framing, lone surrogates, request bodies, the message itself.

std::function<void()> frame(std::string stream) {
    return [stream = std::move(stream)] {
        platform::devtools::MessageFramer framer;
        constexpr std::size_t kRead = 64 * 1024;  // what the pipe reader asks for at once
        for (std::size_t at = 0; at < stream.size(); at += kRead) {
            auto messages = framer.feed(std::string_view(stream).substr(at, kRead));
            (void)messages;
        }
    };
}

std::function<void()> rewrite_surrogates(std::string unit, std::size_t bytes) {
    return [text = "\"" + repeated(unit, bytes) + "\""]() mutable {
        platform::devtools::replace_lone_surrogate_escapes(text);
    };
}

std::function<void()> read_post_data(json request) {
    return [request = std::move(request)]() mutable {
        auto reader = platform::chromium::post_data_reader(std::move(request));
        reader(bridge::kMaxEndpointBody,
               [](common::Result<platform::IpcBody> body) { (void)body; });
    };
}

json post_data_parts(std::size_t bytes, std::string_view part) {
    json entries = json::array();
    for (std::size_t total = 0; total < bytes; total += part.size() + 12)
        entries.push_back({{"bytes", part}});
    return {{"postDataEntries", std::move(entries)}};
}

class DiscardingSink final : public platform::devtools::MessageSink {
  public:
    common::Result<void> send(std::string_view) override { return {}; }
};

std::function<void()> read_devtools_message(std::string text) {
    return [text = std::move(text)] {
        DiscardingSink sink;
        platform::devtools::Connection connection(sink, [](platform::devtools::Event) {});
        connection.handle_message(text);
    };
}

// A page's message as Chromium wraps it in Runtime.bindingCalled: a JSON string in a JSON value.
std::string binding_called(const std::string& payload) {
    return json{{"method", "Runtime.bindingCalled"},
                {"params", {{"name", "ipc"}, {"payload", payload}, {"executionContextId", 1}}}}
        .dump();
}

// ---- The shapes.

struct Shape {
    const char* reader;
    const char* name;
    // Makes the input of about the given size and returns the step to time.
    std::function<std::function<void()>(std::size_t)> prepare;
};

const std::vector<Shape>& shapes() {
    static const std::vector<Shape> all = {
        {"message", "colliding names in the message",
         [](std::size_t n) { return read_message(message("0", colliding_members(n))); }},
        {"message", "colliding names in its options",
         [](std::size_t n) {
             return read_message(message("0", "\"options\":{" + colliding_members(n) + "}"));
         }},
        {"message", "colliding names in its payload",
         [](std::size_t n) { return read_message(message("{" + colliding_members(n) + "}")); }},
        {"message", "names with a long common prefix",
         [](std::size_t n) {
             return read_message(message("{" + members(n, long_prefix_name) + "}"));
         }},
        {"message", "nesting to the limit, repeated",
         [](std::size_t n) { return read_message(message(nests(n))); }},
        {"message", "one string of escaped pairs",
         [](std::size_t n) {
             return read_message(message("\"" + repeated("\\ud83d\\ude00", n) + "\""));
         }},
        {"message", "small values up to the limit",
         [](std::size_t n) { return read_message(message("[" + repeated("0,", n) + "0]")); }},
        {"message", "many headers in its options",
         [](std::size_t n) {
             return read_message(
                 message("0", "\"options\":{\"headers\":{" + header_names(n) + "}}"));
         }},
        {"message", "a long address of dot segments",
         [](std::size_t n) {
             return read_message(message("0"),
                                 "https://hub.tessovis-hub.example/" + repeated("a/../", n));
         }},
        {"endpoint", "distinct media-type parameters",
         [](std::size_t n) {
             std::string type = "application/json";
             for (std::size_t i = 0; type.size() < n; ++i) type += ";p" + std::to_string(i) + "=v";
             return read_endpoint("http://ipc.localhost/app_info", std::move(type));
         }},
        {"endpoint", "one quoted parameter of escapes",
         [](std::size_t n) {
             return read_endpoint("http://ipc.localhost/app_info",
                                  "application/json;x=\"" + repeated("\\a", n) + "\"");
         }},
        {"endpoint", "empty media-type parameters",
         [](std::size_t n) {
             return read_endpoint("http://ipc.localhost/app_info",
                                  "application/json" + repeated(";", n));
         }},
        {"endpoint", "many headers before the call's own",
         [](std::size_t n) {
             return read_endpoint("http://ipc.localhost/app_info", "application/json", headers(n));
         }},
        {"endpoint", "a command of escaped broken UTF-8",
         [](std::size_t n) {
             return read_endpoint("http://ipc.localhost/" + repeated("%ff%e9", n),
                                  "application/json");
         }},
        {"events", "a long event name",
         [](std::size_t n) {
             return read_listen(listen_arguments(repeated("a-", n), {{"kind", "Any"}}));
         }},
        {"events", "a long event name beyond ASCII",
         [](std::size_t n) {
             return read_listen(
                 listen_arguments(repeated("\xC3\xA9\xE4\xB8\xAD", n), {{"kind", "Any"}}));
         }},
        {"events", "a long target label",
         [](std::size_t n) {
             return read_listen(
                 listen_arguments("e", {{"kind", "Window"}, {"label", repeated("l", n)}}));
         }},
        {"events", "a long unknown target kind",
         [](std::size_t n) {
             return read_listen(listen_arguments("e", {{"kind", repeated("\xFF", n)}}));
         }},
        {"events", "a long event name of another type",
         [](std::size_t n) { return read_listen(listen_arguments(repeated("\x01", n), nullptr)); }},
        {"surrogates", "lone high surrogates",
         [](std::size_t n) { return rewrite_surrogates("\\ud800", n); }},
        {"surrogates", "high surrogates before another escape",
         [](std::size_t n) { return rewrite_surrogates("\\ud800\\n", n); }},
        {"surrogates", "escaped pairs",
         [](std::size_t n) { return rewrite_surrogates("\\ud83d\\ude00", n); }},
        {"surrogates", "escaped backslashes",
         [](std::size_t n) { return rewrite_surrogates("\\\\", n); }},
        {"surrogates", "escapes without digits",
         [](std::size_t n) { return rewrite_surrogates("\\uzzz", n); }},
        {"post data", "one base64 part",
         [](std::size_t n) { return read_post_data(post_data_parts(n, repeated("QUJD", n))); }},
        {"post data", "one-byte base64 parts",
         [](std::size_t n) { return read_post_data(post_data_parts(n, "QQ==")); }},
        {"post data", "malformed base64 parts",
         [](std::size_t n) { return read_post_data(post_data_parts(n, "!!!!====")); }},
        {"post data", "text without parts",
         [](std::size_t n) {
             return read_post_data({{"postData", repeated("x", n)}});
         }},
        {"devtools", "framing: one message in many reads",
         [](std::size_t n) { return frame(repeated("x", n) + '\0'); }},
        {"devtools", "framing: tiny messages",
         [](std::size_t n) { return frame(repeated(std::string("{}\0", 3), n)); }},
        {"devtools", "a posted message of escaped quotes",
         [](std::size_t n) {
             return read_devtools_message(binding_called(repeated("\"", n / 2)));
         }},
        {"devtools", "a posted message of lone surrogates",
         [](std::size_t n) {
             return read_devtools_message(
                 "{\"method\":\"Runtime.bindingCalled\",\"params\":{\"payload\":\"" +
                 repeated("\\ud800", n) + "\"}}");
         }},
    };
    return all;
}

double thread_seconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Writes over more memory than the caches hold, so that every size starts from cold caches
// rather than the small ones from an input still cached from its making.
void evict_caches() {
    static std::vector<char> scratch(256 * kMiB);
    static char next = 0;
    std::fill(scratch.begin(), scratch.end(), ++next);
}

// The reading thread's processor time, which other work on the machine does not inflate.
double seconds_of(const std::function<void()>& step) {
    evict_caches();
    const double start = thread_seconds();
    step();
    return thread_seconds() - start;
}

// The best of at least five runs (the first also warms the heap) and half a second, or the one
// run of a shape that has missed the goal by far.
double best_time(const Shape& shape, std::size_t bytes) {
    double best = seconds_of(shape.prepare(bytes));
    double spent = best;
    for (int run = 1; best < kLongestRun && run < 20 && (run < 5 || spent < 0.5); ++run) {
        const double time = seconds_of(shape.prepare(bytes));
        best = std::min(best, time);
        spent += time;
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    // Freed memory stays in the process: the first touch of a fresh page costs some machines more
    // than the reading itself, and the runs after the first should measure the reader.
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
    const std::string_view only = argc > 1 ? argv[1] : "";  // runs the shapes naming it only
    constexpr std::size_t kSizes[] = {1, 4, 16};
    std::printf("%-10s %-38s %10s %10s %10s %8s %6s\n", "reader", "shape", "1 MiB", "4 MiB",
                "16 MiB", "s/MiB", "16/4");
    bool all_met = true;
    for (const auto& shape : shapes()) {
        if (std::string_view(shape.name).find(only) == std::string_view::npos &&
            shape.reader != only)
            continue;
        std::vector<double> times;
        for (const auto mib : kSizes) {
            if (!times.empty() && times.back() > kLongestRun) break;
            times.push_back(best_time(shape, mib * kMiB));
        }
        std::printf("%-10s %-38s", shape.reader, shape.name);
        double worst_per_mib = 0;
        for (std::size_t i = 0; i < std::size(kSizes); ++i) {
            if (i < times.size()) {
                std::printf(" %9.4fs", times[i]);
                worst_per_mib = std::max(worst_per_mib, times[i] / static_cast<double>(kSizes[i]));
            } else {
                std::printf(" %10s", "skipped");
            }
        }
        const bool finished = times.size() == std::size(kSizes);
        const double growth = finished ? times[2] / std::max(times[1], 1e-9) : 0;
        const bool met = finished && worst_per_mib <= kMostSecondsPerMiB && growth <= kMostGrowth;
        all_met = all_met && met;
        std::printf(" %8.4f", worst_per_mib);
        if (finished) {
            std::printf(" %6.2f", growth);
        } else {
            std::printf(" %6s", "-");
        }
        std::printf("%s\n", met ? "" : "  goal missed");
        std::fflush(stdout);
    }
    return all_met ? 0 : 1;
}
