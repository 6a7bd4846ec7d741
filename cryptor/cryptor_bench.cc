// Throughput of the frame in both directions, with a 16-byte key and with a
// key long enough to be hashed. Run by hand; record machine, compiler, flags.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "cryptor/cryptor.h"

namespace {

// Arguments: plaintext length, offset of the buffers from a word boundary,
// key length.
void args(benchmark::internal::Benchmark* b) {
  for (int len : {16, 1024, 64 * 1024}) {
    for (int offset : {0, 1})
      b->Args({len, offset, 16});
  }
  b->Args({1024, 0, 21});
}

void BM_CryptorEncrypt(benchmark::State& state) {
  const auto len = static_cast<std::int32_t>(state.range(0));
  const auto offset = static_cast<std::size_t>(state.range(1));
  const std::vector<std::uint8_t> key(static_cast<std::size_t>(state.range(2)), 0x5A);
  std::vector<std::uint8_t> in(static_cast<std::size_t>(len) + 8, 0x33), out(in.size() + 8);
  for (auto _ : state) {
    const std::int32_t n =
        cryptor_encrypt(in.data() + offset, len, key.data(), static_cast<std::int32_t>(key.size()),
                        out.data() + offset, len + 4 + 3);
    benchmark::DoNotOptimize(n);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * len);
}
BENCHMARK(BM_CryptorEncrypt)->Apply(args);

void BM_CryptorDecrypt(benchmark::State& state) {
  const auto len = static_cast<std::int32_t>(state.range(0));
  const auto offset = static_cast<std::size_t>(state.range(1));
  const std::vector<std::uint8_t> key(static_cast<std::size_t>(state.range(2)), 0x5A);
  const auto key_len = static_cast<std::int32_t>(key.size());
  std::vector<std::uint8_t> plain(static_cast<std::size_t>(len), 0x33);
  std::vector<std::uint8_t> cipher(plain.size() + 8 + offset), out(cipher.size());
  const std::int32_t framed =
      cryptor_encrypt(plain.data(), len, key.data(), key_len, cipher.data() + offset, len + 8);
  for (auto _ : state) {
    const std::int32_t n = cryptor_decrypt(cipher.data() + offset, framed, key.data(), key_len,
                                           out.data() + offset, framed);
    benchmark::DoNotOptimize(n);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * len);
}
BENCHMARK(BM_CryptorDecrypt)->Apply(args);

}  // namespace
