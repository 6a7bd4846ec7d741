// The SHA-1 and SHA-256 block functions with the ARMv8 SHA instructions,
// for AArch64 and for AArch32 (a 32-bit build stays ARMv7 elsewhere). This
// file alone is compiled for ARMv8 with the crypto extension, so it
// includes nothing that has out-of-line code: a function of a shared header
// built here could be the copy the linker keeps for ARMv7 callers. Only
// sha1_blocks_for and sha256_blocks_for call these functions, on a CPU
// that has the instructions.
#include "digest/sha_compress.h"

#if defined(__arm__) || defined(__aarch64__)

#include <arm_neon.h>

#include <utility>

namespace cryptor {

namespace {

// load_block reads the block to hash as four vectors of big-endian words:
// data's next block, copied into block first by vector moves, or with a
// null data the one already in block.
[[gnu::always_inline]] inline void load_block(std::uint8_t* block, const std::uint8_t*& data,
                                              uint32x4_t (&m)[4]) {
  if (data != nullptr) {
    vst1q_u8(block, vld1q_u8(data));
    vst1q_u8(block + 16, vld1q_u8(data + 16));
    vst1q_u8(block + 32, vld1q_u8(data + 32));
    vst1q_u8(block + 48, vld1q_u8(data + 48));
    data += 64;
  }
  m[0] = vreinterpretq_u32_u8(vrev32q_u8(vld1q_u8(block)));
  m[1] = vreinterpretq_u32_u8(vrev32q_u8(vld1q_u8(block + 16)));
  m[2] = vreinterpretq_u32_u8(vrev32q_u8(vld1q_u8(block + 32)));
  m[3] = vreinterpretq_u32_u8(vrev32q_u8(vld1q_u8(block + 48)));
}

constexpr std::uint32_t K1[4] = {0x5A827999, 0x6ED9EBA1, 0x8F1BBCDC, 0xCA62C1D6};

// quad1 runs SHA-1 steps 4i to 4i + 3. Four registers hold the schedule
// as a ring, m[i % 4] holding W[4i..4i+3] once complete: W[4j..4j+3] is
// begun at quad j - 4 (su0) and finished at quad j - 3 (su1).
template <int I>
[[gnu::always_inline]] inline void quad1(uint32x4_t& abcd, std::uint32_t& e, uint32x4_t (&m)[4]) {
  const uint32x4_t wk = vaddq_u32(m[I % 4], vdupq_n_u32(K1[I / 5]));
  // SHA1H is a rotation by 30. In AArch32 its intrinsic moves E between
  // core and vector registers twice; the rotation in a core register moves
  // it once.
#if defined(__aarch64__)
  const std::uint32_t e_next = vsha1h_u32(vgetq_lane_u32(abcd, 0));
#else
  const std::uint32_t a = vgetq_lane_u32(abcd, 0);
  const std::uint32_t e_next = a << 30 | a >> 2;
#endif
  if constexpr (I < 5)
    abcd = vsha1cq_u32(abcd, e, wk);
  else if constexpr (I >= 10 && I < 15)
    abcd = vsha1mq_u32(abcd, e, wk);
  else
    abcd = vsha1pq_u32(abcd, e, wk);
  e = e_next;
  if constexpr (I >= 1 && I <= 16) m[(I + 3) % 4] = vsha1su1q_u32(m[(I + 3) % 4], m[(I + 2) % 4]);
  if constexpr (I <= 15) m[I % 4] = vsha1su0q_u32(m[I % 4], m[(I + 1) % 4], m[(I + 2) % 4]);
}

template <int... I>
[[gnu::always_inline]] inline void sha1_steps(uint32x4_t& abcd, std::uint32_t& e,
                                              uint32x4_t (&m)[4],
                                              std::integer_sequence<int, I...>) {
  (quad1<I>(abcd, e, m), ...);
}

// quad256 runs SHA-256 steps 4i to 4i + 3; W[4j..4j+3] is formed in place
// of W[4j-16..4j-13] at quad j - 4, once that has been added in.
template <int I>
[[gnu::always_inline]] inline void quad256(uint32x4_t& abcd, uint32x4_t& efgh, uint32x4_t (&m)[4]) {
  const uint32x4_t wk = vaddq_u32(m[I % 4], vld1q_u32(sha_detail::SHA256_K + 4 * I));
  const uint32x4_t abcd_in = abcd;
  abcd = vsha256hq_u32(abcd, efgh, wk);
  efgh = vsha256h2q_u32(efgh, abcd_in, wk);
  if constexpr (I < 12)
    m[I % 4] =
        vsha256su1q_u32(vsha256su0q_u32(m[I % 4], m[(I + 1) % 4]), m[(I + 2) % 4], m[(I + 3) % 4]);
}

template <int... I>
[[gnu::always_inline]] inline void sha256_steps(uint32x4_t& abcd, uint32x4_t& efgh,
                                                uint32x4_t (&m)[4],
                                                std::integer_sequence<int, I...>) {
  (quad256<I>(abcd, efgh, m), ...);
}

}  // namespace

void sha1_blocks_arm(Sha1State* state, const std::uint8_t* data, std::uint32_t count) {
  uint32x4_t abcd = vld1q_u32(state->chain);
  std::uint32_t e = state->chain[4];
  do {
    uint32x4_t m[4];
    load_block(state->block, data, m);
    const uint32x4_t abcd_in = abcd;
    const std::uint32_t e_in = e;
    sha1_steps(abcd, e, m, std::make_integer_sequence<int, 20>{});
    abcd = vaddq_u32(abcd, abcd_in);
    e += e_in;
  } while (--count > 0);
  vst1q_u32(state->chain, abcd);
  state->chain[4] = e;
  state->block_len = 0;
}

void sha256_blocks_arm(Sha256State* state, const std::uint8_t* data, std::uint32_t count) {
  uint32x4_t abcd = vld1q_u32(state->chain);
  uint32x4_t efgh = vld1q_u32(state->chain + 4);
  do {
    uint32x4_t m[4];
    load_block(state->block, data, m);
    const uint32x4_t abcd_in = abcd;
    const uint32x4_t efgh_in = efgh;
    sha256_steps(abcd, efgh, m, std::make_integer_sequence<int, 16>{});
    abcd = vaddq_u32(abcd, abcd_in);
    efgh = vaddq_u32(efgh, efgh_in);
  } while (--count > 0);
  vst1q_u32(state->chain, abcd);
  vst1q_u32(state->chain + 4, efgh);
  state->block_len = 0;
}

}  // namespace cryptor

#endif
