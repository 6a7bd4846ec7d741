// BM_CoreClock, linked into every benchmark binary: the core clock measured
// in the same run as the benchmarks beside it, so that bytes per second turn
// into cycles per byte without trusting a nominal frequency (a virtual
// machine has no cycle counter to read). A chain of dependent adds retires
// one add per cycle, so adds per second (items_per_second) is the clock.
#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

constexpr std::int64_t CHAIN = 4096;

void BM_CoreClock(benchmark::State& state) {
  std::uint64_t x = 0;
  for (auto _ : state) {
#pragma GCC unroll 64
    for (std::int64_t i = 0; i < CHAIN; ++i) {
      x += 1;
      __asm__ volatile("" : "+r"(x));  // one add each, never folded
    }
  }
  benchmark::DoNotOptimize(x);
  state.SetItemsProcessed(state.iterations() * CHAIN);
}
BENCHMARK(BM_CoreClock);

}  // namespace
