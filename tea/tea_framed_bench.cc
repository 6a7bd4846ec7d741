// Framed throughput: tea_framed_encrypt and tea_framed_decrypt over a whole
// plaintext, framing included.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "tea/tea_framed.h"
#include "testutil/bench.h"

namespace {

// Sixteen bytes, the full TEA key length, so key loading neither pads nor cuts it.
constexpr std::uint8_t KEY[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// state.range(0) plaintext bytes at offset state.range(1).
void BM_TeaFramedEncrypt(benchmark::State& state) {
  const auto len = static_cast<std::int32_t>(state.range(0));
  const auto offset = static_cast<std::size_t>(state.range(1));
  // The extra offset bytes keep len readable bytes after the shifted start.
  std::vector<std::uint8_t> in(static_cast<std::size_t>(len) + offset, 0x5a);
  std::vector<std::uint8_t> out(static_cast<std::size_t>(tea_framed_size(len)) + offset);
  for (auto _ : state) {
    // Keeps the result in use so that the call is not optimised away; ClobberMemory does the same
    // for the bytes written to out.
    benchmark::DoNotOptimize(
        tea_framed_encrypt(in.data() + offset, len, KEY, 16, out.data() + offset));
    benchmark::ClobberMemory();
  }
  testutil::set_bytes(state);
}

// Encrypts once before the timed loop, so that only decryption is measured, on the same ciphertext
// each time.
void BM_TeaFramedDecrypt(benchmark::State& state) {
  const auto len = static_cast<std::int32_t>(state.range(0));
  const auto offset = static_cast<std::size_t>(state.range(1));
  const std::int32_t framed = tea_framed_size(len);
  std::vector<std::uint8_t> plain(static_cast<std::size_t>(len), 0x5a);
  std::vector<std::uint8_t> cipher(static_cast<std::size_t>(framed) + offset);
  std::vector<std::uint8_t> out(static_cast<std::size_t>(len) + offset);
  if (tea_framed_encrypt(plain.data(), len, KEY, 16, cipher.data() + offset) != framed) {
    state.SkipWithError("encryption failed");
    return;
  }
  for (auto _ : state) {
    // A capacity of len is just enough: 100 bytes frame to 112 with pad 2, and 112 - 2 - 10 = 100.
    benchmark::DoNotOptimize(
        tea_framed_decrypt(cipher.data() + offset, framed, KEY, 16, out.data() + offset, len));
    benchmark::ClobberMemory();
  }
  testutil::set_bytes(state);
}

// Both benchmarks read two arguments, length and offset, so the applied function must supply both.
BENCHMARK(BM_TeaFramedEncrypt)->Apply(testutil::bench_sizes_large);
BENCHMARK(BM_TeaFramedDecrypt)->Apply(testutil::bench_sizes_large);

}  // namespace
