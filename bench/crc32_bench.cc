// CRC-32 throughput at 16 B, 1 KiB and 64 KiB, aligned and at offset 1, with
// zlib's crc32, libdeflate's and ISA-L's crc32_gzip_refl beside it when they
// are there. The table is built once,
// outside the timed loop, as callers do.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>

#include "bench/bench.h"
#include "digest/crc32.h"

#ifdef CRYPTOR_BENCH_ZLIB
#include <zlib.h>
#endif
#ifdef CRYPTOR_BENCH_LIBDEFLATE
#include <libdeflate.h>
#endif
#ifdef CRYPTOR_BENCH_ISAL
#include <isa-l/crc.h>
#endif

using namespace cryptor;  // the library's C++ API

namespace {

using testutil::bench_bytes;
using testutil::bench_sizes;

struct Crc32 {
  Crc32Table table;
  Crc32() { crc32_build_table(&table); }
  void operator()(const std::uint8_t* data, std::size_t len) {
    benchmark::DoNotOptimize(crc32_compute(data, static_cast<std::int32_t>(len), &table));
  }
};
BENCHMARK(bench_bytes<Crc32>)->Name("BM_Crc32")->Apply(bench_sizes);

void BM_Crc32BuildTable(benchmark::State& state) {
  Crc32Table table;
  for (auto _ : state) {
    crc32_build_table(&table);
    benchmark::DoNotOptimize(table);
  }
}
BENCHMARK(BM_Crc32BuildTable);

#ifdef CRYPTOR_BENCH_ZLIB
struct ZlibCrc32 {
  void operator()(const std::uint8_t* data, std::size_t len) {
    benchmark::DoNotOptimize(::crc32(0L, data, static_cast<uInt>(len)));
  }
};
BENCHMARK(bench_bytes<ZlibCrc32>)->Name("BM_ZlibCrc32")->Apply(bench_sizes);
#endif

#ifdef CRYPTOR_BENCH_LIBDEFLATE
struct LibdeflateCrc32 {
  void operator()(const std::uint8_t* data, std::size_t len) {
    benchmark::DoNotOptimize(libdeflate_crc32(0, data, len));
  }
};
BENCHMARK(bench_bytes<LibdeflateCrc32>)->Name("BM_LibdeflateCrc32")->Apply(bench_sizes);
#endif

#ifdef CRYPTOR_BENCH_ISAL
struct IsalCrc32 {
  void operator()(const std::uint8_t* data, std::size_t len) {
    benchmark::DoNotOptimize(crc32_gzip_refl(0, data, len));
  }
};
BENCHMARK(bench_bytes<IsalCrc32>)->Name("BM_IsalCrc32")->Apply(bench_sizes);
#endif

}  // namespace
