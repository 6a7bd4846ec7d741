// Throughput of the frame in both directions, with a 16-byte key and with a
// key long enough to be hashed, beside the published XXTEA loop run over the
// same words: the plain C peer of the frame's cipher.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "cryptor/cryptor.h"
#include "bench/bench.h"
#include "testutil/published.h"

using namespace cryptor;  // the library's C++ API

namespace {

constexpr std::uint8_t KEY[21] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11,
                                  12, 13, 14, 15, 16, 17, 18, 19, 20, 21};

// Arguments: plaintext length, offset of the buffers from a word boundary,
// key length.
void args(benchmark::internal::Benchmark* b) {
  for (long len : testutil::BENCH_SIZES)
    for (long offset : {0L, 1L})
      b->Args({len, offset, 16});
  for (long offset : {0L, 1L})
    b->Args({testutil::BENCH_LARGE, offset, 16});
  b->Args({1024, 0, 21});
}

// The frame of state.range(0) plaintext bytes encrypted, or its ciphertext
// decrypted.
template <bool Decrypt>
void BM_Cryptor(benchmark::State& state) {
  const auto len = static_cast<std::int32_t>(state.range(0));
  const auto offset = static_cast<std::size_t>(state.range(1));
  const auto key_len = static_cast<std::int32_t>(state.range(2));
  std::vector<std::uint8_t> plain(static_cast<std::size_t>(len) + 8 + offset, 0x33);
  std::vector<std::uint8_t> cipher(plain.size()), out(plain.size());
  const std::int32_t framed =
      cryptor_encrypt(plain.data() + offset, len, KEY, key_len, cipher.data() + offset, len + 8);
  const auto frame = Decrypt ? cryptor_decrypt : cryptor_encrypt;
  const std::uint8_t* in = (Decrypt ? cipher.data() : plain.data()) + offset;
  const std::int32_t in_len = Decrypt ? framed : len;
  for (auto _ : state) {
    benchmark::DoNotOptimize(frame(in, in_len, KEY, key_len, out.data() + offset, framed));
    benchmark::ClobberMemory();
  }
  testutil::set_bytes(state);
}
BENCHMARK_TEMPLATE(BM_Cryptor, false)->Name("BM_CryptorEncrypt")->Apply(args);
BENCHMARK_TEMPLATE(BM_Cryptor, true)->Name("BM_CryptorDecrypt")->Apply(args);

// The published loop over the words of a frame of state.range(0) plaintext
// bytes (the trailer word included), aligned: Sign is 1 to encrypt, -1 to
// decrypt. Bytes per second count the plaintext, as for the frame.
template <int Sign>
void BM_XxteaPublished(benchmark::State& state) {
  const auto words = static_cast<int>(state.range(0) / 4 + 1);
  std::vector<std::uint32_t> v(static_cast<std::size_t>(words), 0x33333333);
  std::uint32_t key[4];
  std::memcpy(key, KEY, sizeof key);
  for (auto _ : state) {
    testutil::published_btea(v.data(), Sign * words, key);
    benchmark::ClobberMemory();
  }
  testutil::set_bytes(state);
}

// The sizes of bench_sizes_aligned and the JVM benchmark's between them: the
// JNI rows of the report are held to this loop at every size they run.
void published_sizes(benchmark::internal::Benchmark* b) {
  testutil::bench_sizes_aligned(b);
  for (long len : {256L, 16L * 1024})
    b->Args({len, 0});
}
BENCHMARK_TEMPLATE(BM_XxteaPublished, 1)->Name("BM_XxteaPublishedEncrypt")->Apply(published_sizes);
BENCHMARK_TEMPLATE(BM_XxteaPublished, -1)->Name("BM_XxteaPublishedDecrypt")->Apply(published_sizes);

}  // namespace
