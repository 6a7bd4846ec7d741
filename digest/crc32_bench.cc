// CRC-32 throughput at 16 B, 1 KiB and 64 KiB, aligned and at offset 1, with
// zlib's crc32 beside it for scale when it is there. The table is built once,
// outside the timed loop, as callers do.
#include <benchmark/benchmark.h>

#include <vector>

#include "digest/crc32.h"

#ifdef CRYPTOR_BENCH_ZLIB
#include <zlib.h>
#endif

namespace {

void sizes(benchmark::internal::Benchmark* b) {
  for (long len : {16L, 1024L, 65536L})
    for (long offset : {0L, 1L})
      b->Args({len, offset});
}

void BM_Crc32(benchmark::State& state) {
  Crc32Table table;
  crc32_build_table(&table);
  const auto len = static_cast<std::size_t>(state.range(0));
  std::vector<std::uint8_t> buf(len + 1, 0x5a);
  const std::uint8_t* data = buf.data() + state.range(1);
  for (auto _ : state)
    benchmark::DoNotOptimize(crc32_compute(data, static_cast<std::int32_t>(len), &table));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Crc32)->Apply(sizes);

void BM_Crc32BuildTable(benchmark::State& state) {
  Crc32Table table;
  for (auto _ : state) {
    crc32_build_table(&table);
    benchmark::DoNotOptimize(table);
  }
}
BENCHMARK(BM_Crc32BuildTable);

#ifdef CRYPTOR_BENCH_ZLIB
void BM_ZlibCrc32(benchmark::State& state) {
  const auto len = static_cast<std::size_t>(state.range(0));
  std::vector<std::uint8_t> buf(len + 1, 0x5a);
  const std::uint8_t* data = buf.data() + state.range(1);
  for (auto _ : state)
    benchmark::DoNotOptimize(::crc32(0L, data, static_cast<uInt>(len)));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_ZlibCrc32)->Apply(sizes);
#endif

}  // namespace
