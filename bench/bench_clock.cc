// The core clock, measured in the run of every benchmark binary so that
// bytes per second turn into cycles per byte without trusting a nominal
// frequency (a virtual machine has no cycle counter to read, and the clock
// of a shared machine moves with its load). A chain of dependent adds
// retires one add per cycle, so adds per second of CPU time is the clock.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <ctime>

#include "bench/bench.h"

namespace {

constexpr std::int64_t CHAIN = 4096;

[[gnu::noinline]] std::uint64_t add_chain(std::int64_t times, std::uint64_t x) {
  for (std::int64_t t = 0; t < times; ++t) {
#pragma GCC unroll 64
    for (std::int64_t i = 0; i < CHAIN; ++i) {
      x += 1;
      __asm__ volatile("" : "+r"(x));  // one add each, never folded
    }
  }
  return x;
}

double thread_seconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// BM_CoreClock reports the clock as items_per_second, for the whole run.
void BM_CoreClock(benchmark::State& state) {
  std::uint64_t x = 0;
  for (auto _ : state)
    x = add_chain(1, x);
  benchmark::DoNotOptimize(x);
  state.SetItemsProcessed(state.iterations() * CHAIN);
}
BENCHMARK(BM_CoreClock);

}  // namespace

double testutil::core_clock_hz() {
  constexpr std::int64_t TIMES = 256;  // about a million adds, a third of a millisecond
  const double start = thread_seconds();
  benchmark::DoNotOptimize(add_chain(TIMES, 0));
  return static_cast<double>(TIMES * CHAIN) / (thread_seconds() - start);
}
