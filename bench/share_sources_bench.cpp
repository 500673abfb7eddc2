// Share-source enumeration over a private Xvfb holding 50 or 500 visible, titled windows of
// another process. Most of the time is round trips to the X server, so real time is reported.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "client/share_sources.h"
#include "foreign_windows.h"
#include "platform/window_list.h"
#include "xvfb_server.h"

namespace {

// One server for the whole run; it stops when the program ends.
test_support::XvfbServer& server() {
    static test_support::XvfbServer xvfb;
    return xvfb;
}

// Titles with accents and Greek, so the sort key's lower-casing does real work.
std::vector<test_support::ForeignWindow> titled_windows(std::size_t count) {
    const char* const stems[] = {"Documento", "Edi\xC3\xA7\xC3\xA3o", "\xC3\x81udio",
                                 "\xCE\xA3\xCF\x8D\xCF\x83\xCE\xBA\xCE\xB5\xCF\x88\xCE\xB7",
                                 "reuni\xC3\xA3o"};
    std::vector<test_support::ForeignWindow> windows;
    for (std::size_t i = 0; i < count; ++i) {
        windows.push_back({test_support::WindowKind::Normal,
                           std::string(stems[i % std::size(stems)]) + " " + std::to_string(i)});
    }
    return windows;
}

void EnumerateShareSources(benchmark::State& state) {
    if (!server().running()) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    setenv("DISPLAY", server().display().c_str(), 1);
    const auto count = static_cast<std::size_t>(state.range(0));
    test_support::ForeignWindows program(titled_windows(count));
    if (!program.ready()) {
        state.SkipWithError("the window program did not open its windows");
        return;
    }
    const auto windows = platform::make_desktop_window_list();
    for (auto _ : state) {
        const client::ShareSourceList sources = client::enumerate_share_sources(*windows);
        if (sources.size() != count) {
            state.SkipWithError("not every window was listed");
            break;
        }
        benchmark::DoNotOptimize(sources.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(EnumerateShareSources)->Arg(50)->Arg(500)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
