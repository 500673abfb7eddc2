#include <benchmark/benchmark.h>

#include <cstring>
#include <numeric>
#include <vector>

#include "common/base64.h"

namespace {

std::vector<std::uint8_t> capture_chunk() {
    std::vector<std::uint8_t> chunk(8192);
    std::iota(chunk.begin(), chunk.end(), std::uint8_t{0});
    return chunk;
}

void BM_Base64EncodeChunk(benchmark::State& state) {
    const auto chunk = capture_chunk();
    std::string out;
    for (auto _ : state) {
        out.clear();
        common::base64_encode_into(chunk, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * chunk.size()));
}
BENCHMARK(BM_Base64EncodeChunk);

// The limit any encoder of the chunk is measured against.
void BM_MemcpyChunk(benchmark::State& state) {
    const auto chunk = capture_chunk();
    std::vector<std::uint8_t> copy(chunk.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), chunk.data(), chunk.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * chunk.size()));
}
BENCHMARK(BM_MemcpyChunk);

}  // namespace
