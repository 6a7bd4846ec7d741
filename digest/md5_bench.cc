// MD5 throughput at 16 B, 1 KiB and 64 KiB, aligned and at offset 1, with
// OpenSSL's MD5 beside it for scale when it is there.
#include <benchmark/benchmark.h>

#include <vector>

#include "digest/md5.h"

#ifdef CRYPTOR_BENCH_OPENSSL
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/md5.h>
#endif

namespace {

// Gives six runs, each length at both offsets. A benchmark reads the length as range(0) and the
// offset as range(1), so the order within the pair matters.
void sizes(benchmark::internal::Benchmark* b) {
  for (long len : {16L, 1024L, 65536L})
    for (long offset : {0L, 1L}) b->Args({len, offset});
}

void BM_Md5(benchmark::State& state) {
  const auto len = static_cast<std::size_t>(state.range(0));
  // The extra byte keeps offset 1 in bounds: at length 16 that run reads buf[1] to buf[16].
  std::vector<std::uint8_t> buf(len + 1, 0x5a);
  const std::uint8_t* data = buf.data() + state.range(1);
  std::uint8_t out[16];
  for (auto _ : state) {
    // Setup and padding are timed too: 16 bytes cost one block, 1024 bytes cost 16 and a padding
    // block.
    md5_digest(data, static_cast<std::int32_t>(len), out);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Md5)->Apply(sizes);

#ifdef CRYPTOR_BENCH_OPENSSL
void BM_OpenSslMd5(benchmark::State& state) {
  const auto len = static_cast<std::size_t>(state.range(0));
  std::vector<std::uint8_t> buf(len + 1, 0x5a);
  const std::uint8_t* data = buf.data() + state.range(1);
  std::uint8_t out[16];
  for (auto _ : state) {
    // The one-shot call also covers setup and padding, so it compares with md5_digest.
    MD5(data, len, out);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_OpenSslMd5)->Apply(sizes);
#endif

}  // namespace
