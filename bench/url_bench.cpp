#include <benchmark/benchmark.h>

#include "common/url.h"

namespace {

void BM_ParseHttpsAddress(benchmark::State& state) {
    const std::string input = "https://hub.example.net/app/rooms/42?view=grid&lang=pt-BR#chat";
    for (auto _ : state) {
        auto url = common::Url::parse(input);
        benchmark::DoNotOptimize(url);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}
BENCHMARK(BM_ParseHttpsAddress);

void BM_ResolvePageAddress(benchmark::State& state) {
    const common::Url base = *common::Url::parse("https://hub.example.net/app");
    for (auto _ : state) {
        auto url = common::Url::parse("./index.html", &base);
        benchmark::DoNotOptimize(url);
    }
}
BENCHMARK(BM_ResolvePageAddress);

}  // namespace
