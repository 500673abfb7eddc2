#include <benchmark/benchmark.h>

#include "context/application_context.h"

namespace {

void BM_BuildContext(benchmark::State& state) {
    for (auto _ : state) {
        auto record = context::build_context(context::EmbeddedAssetTable{});
        if (!record) state.SkipWithError(record.error().message.c_str());
        benchmark::DoNotOptimize(record);
    }
}
BENCHMARK(BM_BuildContext)->Unit(benchmark::kMicrosecond);

const context::ApplicationContext& shipped() {
    static const context::ApplicationContext record =
        std::move(*context::build_context(context::EmbeddedAssetTable{}));
    return record;
}

void match(benchmark::State& state, const context::CallOrigin& caller) {
    const auto& authority = shipped().authority;
    for (auto _ : state) {
        auto grants = authority.match_grants("plugin:event|listen", "main", "main", caller);
        benchmark::DoNotOptimize(grants);
    }
}

void BM_MatchGrantsLocal(benchmark::State& state) {
    match(state, context::Local{});
}
BENCHMARK(BM_MatchGrantsLocal);

void BM_MatchGrantsRemote(benchmark::State& state) {
    const auto address =
        common::Url::parse(std::string(context::kFrontendUrlText) + "/rooms/42?tab=audio#player");
    if (!address) {
        state.SkipWithError(address.error().message.c_str());
        return;
    }
    match(state, context::Remote{*address});
}
BENCHMARK(BM_MatchGrantsRemote);

}  // namespace
