// Throughput benchmarks over one buffer: the sizes every benchmark of a
// buffer function reports and the timed loop around it.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace testutil {

// bench_sizes registers 16 B, 1 KiB and 64 KiB, each at offset 0 and 1.
inline void bench_sizes(benchmark::internal::Benchmark* b) {
  for (long len : {16L, 1024L, 65536L})
    for (long offset : {0L, 1L})
      b->Args({len, offset});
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
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

}  // namespace testutil
