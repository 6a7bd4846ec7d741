// Block throughput: the 16-cycle TEA over a buffer block by block, in place,
// beside the published TEA cycle run 16 times over native words, the bound
// of the block and framed rows.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "tea/tea.h"
#include "bench/bench.h"
#include "testutil/published.h"

using namespace cryptor;  // the library's C++ API

namespace {

using BlockFn = void (*)(const std::uint8_t*, const TeaKey*, std::uint8_t*);

constexpr std::uint8_t KEY[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// state.range(0) bytes (a multiple of 8) at offset state.range(1).
template <BlockFn Block>
void BM_TeaBlocks(benchmark::State& state) {
  const auto len = static_cast<std::size_t>(state.range(0));
  const auto offset = static_cast<std::size_t>(state.range(1));
  std::vector<std::uint8_t> buf(len + offset, 0x5a);
  TeaKey key;
  tea_load_key(KEY, 16, &key);
  for (auto _ : state) {
    for (std::size_t i = 0; i < len; i += 8)
      Block(buf.data() + offset + i, &key, buf.data() + offset + i);
    benchmark::DoNotOptimize(buf.data());
    benchmark::ClobberMemory();
  }
  testutil::set_bytes(state);
}
BENCHMARK_TEMPLATE(BM_TeaBlocks, tea_encrypt_block)->Apply(testutil::bench_sizes_large);
BENCHMARK_TEMPLATE(BM_TeaBlocks, tea_decrypt_block)->Apply(testutil::bench_sizes_large);

// The published TEA cycle, 16 times as the library runs it, one call a block
// as the library's block benchmark makes (not inlined, so the compiler cannot
// merge the blocks of a buffer into one vectorised loop that the library's
// own calls could never be).
template <bool Decrypt>
[[gnu::noinline]] void published_block(std::uint32_t* v, const std::uint32_t* k) {
  if (Decrypt) {
    testutil::published_tea_decrypt<16>(v, k);
  } else {
    testutil::published_tea_encrypt<16>(v, k);
  }
}

// Over state.range(0) bytes of aligned words, block by block in place. A
// chained run first xors each block with the one before it, so that every
// block waits for the last, as in the framed format: the bound of the framed
// rows.
template <bool Decrypt, bool Chained>
void BM_TeaPublished(benchmark::State& state) {
  std::vector<std::uint32_t> v(static_cast<std::size_t>(state.range(0)) / 4, 0x5a5a5a5a);
  const std::uint32_t key[4] = {0x01020304, 0x05060708, 0x090a0b0c, 0x0d0e0f10};
  for (auto _ : state) {
    for (std::size_t i = 0; i < v.size(); i += 2) {
      if (Chained && i > 0) {
        v[i] ^= v[i - 2];
        v[i + 1] ^= v[i - 1];
      }
      published_block<Decrypt>(v.data() + i, key);
    }
    benchmark::ClobberMemory();
  }
  testutil::set_bytes(state);
}
BENCHMARK_TEMPLATE(BM_TeaPublished, false, false)
    ->Name("BM_TeaPublishedEncrypt")
    ->Apply(testutil::bench_sizes_aligned);
BENCHMARK_TEMPLATE(BM_TeaPublished, true, false)
    ->Name("BM_TeaPublishedDecrypt")
    ->Apply(testutil::bench_sizes_aligned);
BENCHMARK_TEMPLATE(BM_TeaPublished, false, true)
    ->Name("BM_TeaPublishedChainedEncrypt")
    ->Apply(testutil::bench_sizes_aligned);
BENCHMARK_TEMPLATE(BM_TeaPublished, true, true)
    ->Name("BM_TeaPublishedChainedDecrypt")
    ->Apply(testutil::bench_sizes_aligned);

}  // namespace
