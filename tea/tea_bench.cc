// Block throughput: the 16-cycle TEA over a buffer block by block.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "tea/tea.h"

namespace {

// state.range(0) bytes (a multiple of 8) at offset state.range(1).
void BM_TeaEncryptBlocks(benchmark::State& state) {
  const auto len = static_cast<std::size_t>(state.range(0));
  const auto offset = static_cast<std::size_t>(state.range(1));
  std::vector<std::uint8_t> buf(len + offset, 0x5a);
  TeaKey key;
  const std::uint8_t key_bytes[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  tea_load_key(key_bytes, 16, &key);
  for (auto _ : state) {
    for (std::size_t i = 0; i < len; i += 8)
      tea_encrypt_block(buf.data() + offset + i, &key, buf.data() + offset + i);
    benchmark::DoNotOptimize(buf.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void BM_TeaDecryptBlocks(benchmark::State& state) {
  const auto len = static_cast<std::size_t>(state.range(0));
  const auto offset = static_cast<std::size_t>(state.range(1));
  std::vector<std::uint8_t> buf(len + offset, 0x5a);
  TeaKey key;
  const std::uint8_t key_bytes[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  tea_load_key(key_bytes, 16, &key);
  for (auto _ : state) {
    for (std::size_t i = 0; i < len; i += 8)
      tea_decrypt_block(buf.data() + offset + i, &key, buf.data() + offset + i);
    benchmark::DoNotOptimize(buf.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void sizes(benchmark::internal::Benchmark* b) {
  for (std::int64_t len : {16, 1024, 65536})
    for (std::int64_t offset : {0, 1})
      b->Args({len, offset});
}

BENCHMARK(BM_TeaEncryptBlocks)->Apply(sizes);
BENCHMARK(BM_TeaDecryptBlocks)->Apply(sizes);

}  // namespace
