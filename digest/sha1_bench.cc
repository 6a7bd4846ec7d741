// SHA-1 throughput at 16 B, 1 KiB and 64 KiB, aligned and at offset 1, with
// OpenSSL's SHA1 beside it for scale when it is there.
#include <benchmark/benchmark.h>

#include <vector>

#include "digest/sha1.h"

#ifdef CRYPTOR_BENCH_OPENSSL
#include <openssl/sha.h>
#endif

namespace {

// Both benchmarks here register through this list, so their rows pair up by length and offset.
void sizes(benchmark::internal::Benchmark* b) {
  for (long len : {16L, 1024L, 65536L})
    for (long offset : {0L, 1L})
      b->Args({len, offset});
}

void BM_Sha1Digest(benchmark::State& state) {
  const auto len = static_cast<std::size_t>(state.range(0));
  // Allocated and filled before the timed loop; one byte over the length, so that starting at
  // offset 1 still leaves len readable bytes.
  std::vector<std::uint8_t> buf(len + 1, 0x5a);
  const std::uint8_t* data = buf.data() + state.range(1);
  std::uint8_t out[20];
  for (auto _ : state) {
    // The cast cannot overflow, as the longest run is 65536 bytes. Short runs show the fixed cost:
    // 16 bytes still hash a whole padded block.
    sha1_digest(data, static_cast<std::int32_t>(len), out);
    // Without this the compiler could drop work whose result nobody reads.
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Sha1Digest)->Apply(sizes);

#ifdef CRYPTOR_BENCH_OPENSSL
void BM_OpenSslSha1(benchmark::State& state) {
  const auto len = static_cast<std::size_t>(state.range(0));
  std::vector<std::uint8_t> buf(len + 1, 0x5a);
  const std::uint8_t* data = buf.data() + state.range(1);
  std::uint8_t out[20];
  for (auto _ : state) {
    SHA1(data, len, out);
    benchmark::DoNotOptimize(out);
  }
  // Counts message bytes only, without padding or offset: 1000 iterations at 1024 give 1024000.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_OpenSslSha1)->Apply(sizes);
#endif

}  // namespace
