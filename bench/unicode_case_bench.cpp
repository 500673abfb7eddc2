#include <benchmark/benchmark.h>

#include <string>

#include "common/unicode_case.h"

namespace {

void BM_LowerCaseWindowTitle(benchmark::State& state) {
    // 64 characters of ASCII and accented Latin, as a browser tab or editor title reads.
    const std::string title =
        "Relat\u00F3rio Anual \u2014 Edi\u00E7\u00E3o FINAL (Revis\u00C3O 3) - "
        "\u00C1REA de TRABALHO \u00C9";
    for (auto _ : state) {
        benchmark::DoNotOptimize(common::to_lower_case(title));
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_LowerCaseWindowTitle);

}  // namespace
