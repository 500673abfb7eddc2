// URL pattern test of a typical front-end address against the remote grant pattern.

#include <benchmark/benchmark.h>

#include "common/url_pattern.h"

namespace {

common::UrlPattern remote_pattern() {
    auto init = *common::parse_constructor_string("https://hub.example.net/*");
    init.search = "*";
    init.hash = "*";
    return *common::UrlPattern::compile(init);
}

constexpr std::string_view kAddress = "https://hub.example.net/app/rooms/42?tab=audio#main";

void BM_UrlPatternTestParsedUrl(benchmark::State& state) {
    const common::UrlPattern pattern = remote_pattern();
    const common::Url url = *common::Url::parse(kAddress);
    for (auto _ : state) benchmark::DoNotOptimize(pattern.test(url));
}
BENCHMARK(BM_UrlPatternTestParsedUrl);

void BM_UrlPatternTestString(benchmark::State& state) {
    const common::UrlPattern pattern = remote_pattern();
    for (auto _ : state) benchmark::DoNotOptimize(pattern.test(kAddress));
}
BENCHMARK(BM_UrlPatternTestString);

void BM_UrlPatternCompileRemote(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(remote_pattern());
}
BENCHMARK(BM_UrlPatternCompileRemote);

}  // namespace
