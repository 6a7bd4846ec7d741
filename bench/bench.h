// Throughput benchmarks over one buffer: the sizes every benchmark of a
// buffer function reports and the timed loop around it.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace testutil {

inline constexpr long BENCH_SIZES[] = {16, 1024, 64 * 1024};
inline constexpr long BENCH_LARGE = 1024 * 1024;

// bench_sizes registers 16 B, 1 KiB and 64 KiB, each at offset 0 and 1.
inline void bench_sizes(benchmark::internal::Benchmark* b) {
  for (long len : BENCH_SIZES)
    for (long offset : {0L, 1L})
      b->Args({len, offset});
}

// bench_sizes_large adds 1 MiB, at offset 0 and 1, to bench_sizes.
inline void bench_sizes_large(benchmark::internal::Benchmark* b) {
  bench_sizes(b);
  for (long offset : {0L, 1L})
    b->Args({BENCH_LARGE, offset});
}

// bench_sizes_aligned registers the sizes of bench_sizes_large at offset 0
// only, for peers that work on word arrays.
inline void bench_sizes_aligned(benchmark::internal::Benchmark* b) {
  for (long len : BENCH_SIZES)
    b->Args({len, 0});
  b->Args({BENCH_LARGE, 0});
}

// core_clock_hz measures the clock of the core this thread runs on, in
// about a third of a millisecond, with a chain of register adds;
// core_clock_check_hz measures it again with a chain of another operation,
// for the report to check the first against (bench/bench_clock.cc).
double core_clock_hz();
double core_clock_check_hz();

// set_bytes reports state.range(0) bytes per iteration (bytes_per_second)
// and the core clock right after the timed loop, by both chains (the
// clock_hz and clock_check_hz counters), so that each repetition converts to
// cycles per byte with its own clock.
inline void set_bytes(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
  state.counters["clock_hz"] = core_clock_hz();
  state.counters["clock_check_hz"] = core_clock_check_hz();
}

// bench_bytes times work(data, len) over state.range(0) bytes at offset
// state.range(1) and reports bytes per second. Work is built once, before
// the timed loop (a table is filled there), and keeps its own output.
template <class Work>
void bench_bytes(benchmark::State& state) {
  const auto len = static_cast<std::size_t>(state.range(0));
  std::vector<std::uint8_t> buf(len + 1, 0x5a);
  const std::uint8_t* data = buf.data() + state.range(1);
  Work work;
  for (auto _ : state)
    work(data, len);
  set_bytes(state);
}

}  // namespace testutil
