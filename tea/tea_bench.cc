// Block throughput: the 16-cycle TEA over a buffer block by block, in place.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "tea/tea.h"
#include "testutil/bench.h"

namespace {

using BlockFn = void (*)(const std::uint8_t*, const TeaKey*, std::uint8_t*);

// state.range(0) bytes (a multiple of 8) at offset state.range(1).
template <BlockFn Block>
void BM_TeaBlocks(benchmark::State& state) {
  const auto len = static_cast<std::size_t>(state.range(0));
  const auto offset = static_cast<std::size_t>(state.range(1));
  std::vector<std::uint8_t> buf(len + offset, 0x5a);
  TeaKey key;
  const std::uint8_t key_bytes[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  tea_load_key(key_bytes, 16, &key);
  for (auto _ : state) {
    for (std::size_t i = 0; i < len; i += 8)
      Block(buf.data() + offset + i, &key, buf.data() + offset + i);
    benchmark::DoNotOptimize(buf.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

BENCHMARK_TEMPLATE(BM_TeaBlocks, tea_encrypt_block)->Apply(testutil::bench_sizes);
BENCHMARK_TEMPLATE(BM_TeaBlocks, tea_decrypt_block)->Apply(testutil::bench_sizes);

}  // namespace
