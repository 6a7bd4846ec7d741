// Framed throughput: tea_framed_encrypt and tea_framed_decrypt over a whole
// plaintext, framing included.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "tea/tea_framed.h"
#include "bench/bench.h"

using namespace cryptor;  // the library's C++ API

namespace {

constexpr std::uint8_t KEY[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// state.range(0) plaintext bytes at offset state.range(1), encrypted, or
// their ciphertext decrypted.
template <bool Decrypt>
void BM_TeaFramed(benchmark::State& state) {
  const auto len = static_cast<std::int32_t>(state.range(0));
  const auto offset = static_cast<std::size_t>(state.range(1));
  const std::int32_t framed = tea_framed_size(len);
  // Each buffer has offset spare bytes in front, so a 1024-byte message at offset 1 takes 1025
  // bytes and ends exactly at the buffer's end.
  std::vector<std::uint8_t> plain(static_cast<std::size_t>(len) + offset, 0x5a);
  std::vector<std::uint8_t> cipher(static_cast<std::size_t>(framed) + offset);
  std::vector<std::uint8_t> out(plain.size());
  // Runs untimed for both directions: it makes the ciphertext that the decrypt loop reads, and a
  // length other than the computed one ends the benchmark before anything is timed.
  if (tea_framed_encrypt(plain.data() + offset, len, KEY, 16, cipher.data() + offset) != framed) {
    state.SkipWithError("encryption failed");
    return;
  }
  for (auto _ : state) {
    if (Decrypt) {
      // The capacity passed is len, the exact plaintext size, not out.size(), which also counts
      // the offset bytes.
      benchmark::DoNotOptimize(
          tea_framed_decrypt(cipher.data() + offset, framed, KEY, 16, out.data() + offset, len));
    } else {
      benchmark::DoNotOptimize(
          tea_framed_encrypt(plain.data() + offset, len, KEY, 16, cipher.data() + offset));
    }
    // Makes the compiler treat the output bytes as read, since only the returned length is kept
    // above.
    benchmark::ClobberMemory();
  }
  testutil::set_bytes(state);
}
BENCHMARK_TEMPLATE(BM_TeaFramed, false)
    ->Name("BM_TeaFramedEncrypt")
    ->Apply(testutil::bench_sizes_large);
BENCHMARK_TEMPLATE(BM_TeaFramed, true)
    ->Name("BM_TeaFramedDecrypt")
    ->Apply(testutil::bench_sizes_large);

}  // namespace
