// HMAC throughput at 16 B, 1 KiB and 64 KiB, aligned and at offset 1, under a
// 32-byte key, with OpenSSL's HMAC beside it for scale when it is there.
#include <benchmark/benchmark.h>

#include <vector>

#include "digest/hmac.h"

#ifdef CRYPTOR_BENCH_OPENSSL
#include <openssl/evp.h>
#include <openssl/hmac.h>
#endif

namespace {

// Passed to Apply, this gives a benchmark six runs, one per pair; the length comes back as
// state.range(0) and the offset as state.range(1).
void sizes(benchmark::internal::Benchmark* b) {
  for (long len : {16L, 1024L, 65536L})
    for (long offset : {0L, 1L})
      b->Args({len, offset});
}

// Shorter than the 64-byte block, so the timings include no hashing of a long key.
constexpr std::uint8_t KEY[32] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16,
                                  17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};

// The digest-sized out arrays of the three one-shots decay to pointers, so one signature fits
// them.
template <void (*Mac)(const std::uint8_t*, std::int32_t, const std::uint8_t*, std::int32_t,
                      std::uint8_t*)>
void BM_Hmac(benchmark::State& state) {
  const auto len = static_cast<std::size_t>(state.range(0));
  // The spare byte keeps offset 1 in bounds: 16 bytes from there end at index 16 of 17.
  std::vector<std::uint8_t> buf(len + 1, 0x5a);
  const std::uint8_t* data = buf.data() + state.range(1);
  // Room for the longest digest, SHA-256's.
  std::uint8_t out[32];
  for (auto _ : state) {
    Mac(data, static_cast<std::int32_t>(len), KEY, sizeof KEY, out);
    benchmark::DoNotOptimize(out);
  }
  // Counts message bytes alone, so short messages look slow: 16 bytes still cost four block
  // compressions, two inner and two outer.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Hmac<hmac_md5>)->Name("BM_HmacMd5")->Apply(sizes);
BENCHMARK(BM_Hmac<hmac_sha1>)->Name("BM_HmacSha1")->Apply(sizes);
BENCHMARK(BM_Hmac<hmac_sha256>)->Name("BM_HmacSha256")->Apply(sizes);

#ifdef CRYPTOR_BENCH_OPENSSL
template <const EVP_MD* (*Md)()>
void BM_OpenSslHmac(benchmark::State& state) {
  const auto len = static_cast<std::size_t>(state.range(0));
  std::vector<std::uint8_t> buf(len + 1, 0x5a);
  const std::uint8_t* data = buf.data() + state.range(1);
  std::uint8_t out[EVP_MAX_MD_SIZE];
  unsigned out_len = 0;
  for (auto _ : state) {
    // Key setup is repeated in each iteration, as in the one-shots above, which keeps the figures
    // comparable.
    HMAC(Md(), KEY, sizeof KEY, data, len, out, &out_len);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_OpenSslHmac<EVP_md5>)->Name("BM_OpenSslHmacMd5")->Apply(sizes);
BENCHMARK(BM_OpenSslHmac<EVP_sha1>)->Name("BM_OpenSslHmacSha1")->Apply(sizes);
BENCHMARK(BM_OpenSslHmac<EVP_sha256>)->Name("BM_OpenSslHmacSha256")->Apply(sizes);
#endif

}  // namespace
