// The 16 TEA cycles on a block held as two words, shared by tea.cc and
// tea_framed.cc so that the framed format chains whole words instead of
// bytes. Internal to tea/: callers use tea/tea.h.
#pragma once

#include <cstdint>

#include "tea/tea.h"

namespace cryptor {

inline constexpr std::uint32_t TEA_DELTA = 0x9E3779B9;
inline constexpr unsigned TEA_CYCLES = 16;
// 16 * TEA_DELTA mod 2^32: the sum after the last encryption cycle, where
// decryption starts so that its cycles run backwards.
inline constexpr std::uint32_t TEA_FINAL_SUM = 0xE3779B90;
static_assert(TEA_FINAL_SUM == static_cast<std::uint32_t>(TEA_CYCLES * TEA_DELTA));

// tea_half is the change one half of a cycle makes to one word, from the
// other word v and the two key words of that half.
inline std::uint32_t tea_half(std::uint32_t v, std::uint32_t sum, std::uint32_t ka,
                              std::uint32_t kb) {
  return ((v << 4) + ka) ^ (v + sum) ^ ((v >> 5) + kb);
}

// TeaWords is one block as its two big-endian words: l is bytes 0..3, r
// bytes 4..7.
struct TeaWords {
  std::uint32_t l, r;
};

// tea_encrypt_words is tea_encrypt_block on a block already in words. The
// cycles run two to a pass: rolled, counting and branching are a sixth of
// the instructions on 32-bit ARM; fully unrolled, the cycles are too large
// for the compilers to inline into the framed loops; four to a pass, the
// sums of a pass no longer fit the registers beside the key. The passes
// count down to zero: a count compared with its end cost clang a compare a
// pass on ARM, and the final sum is no ARM immediate to end on
// (docs/tuning.md).
inline TeaWords tea_encrypt_words(TeaWords v, const TeaKey& key) {
  const std::uint32_t k0 = key.k[0], k1 = key.k[1], k2 = key.k[2], k3 = key.k[3];
  std::uint32_t l = v.l, r = v.r;
  std::uint32_t sum = 0;
  auto cycle = [&] {
    sum += TEA_DELTA;
    l += tea_half(r, sum, k0, k1);
    r += tea_half(l, sum, k2, k3);
  };
  static_assert(TEA_CYCLES % 2 == 0);
  unsigned passes = TEA_CYCLES / 2;
  do {
    cycle();
    cycle();
  } while (--passes != 0);
  return {l, r};
}

// tea_decrypt_words undoes tea_encrypt_words under the same key. Always
// inlined: gcc's estimate of the framed loops grows with the checked copies
// of -D_FORTIFY_SOURCE, and it then called the decryption cycles out of line
// in the run of whole blocks (docs/tuning.md).
[[gnu::always_inline]] inline TeaWords tea_decrypt_words(TeaWords v, const TeaKey& key) {
  const std::uint32_t k0 = key.k[0], k1 = key.k[1], k2 = key.k[2], k3 = key.k[3];
  std::uint32_t l = v.l, r = v.r;
  std::uint32_t sum = TEA_FINAL_SUM;
  auto cycle = [&] {
    r -= tea_half(l, sum, k2, k3);
    l -= tea_half(r, sum, k0, k1);
    sum -= TEA_DELTA;
  };
  // The sum reaches 0 after the 16th cycle and at no earlier one.
  do {
    cycle();
    cycle();
  } while (sum != 0);
  return {l, r};
}

}  // namespace cryptor
