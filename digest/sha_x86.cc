// The SHA-1 and SHA-256 block functions with the x86 SHA extensions. Only
// these functions are built for them (target attributes), and only
// sha1_blocks_for and sha256_blocks_for call them, on a CPU that has
// them.
#include "digest/sha_compress.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include <utility>

namespace cryptor {

#define SHA_X86_TARGET [[gnu::target("sha,sse4.1,ssse3")]]

namespace {

// quad1 runs SHA-1 steps 4i to 4i + 3. Four registers hold the schedule
// as a ring, m[i % 4] holding W[4i..4i+3] once complete; the words of
// W[4j..4j+3] are begun at quad j - 3 (msg1), take W[t-8] at j - 2 (xor)
// and are finished at j - 1 (msg2). e alternates between the E for these
// steps and the copy of abcd that gives the next E.
template <int I>
SHA_X86_TARGET [[gnu::always_inline]] inline void quad1(__m128i& abcd, __m128i (&e)[2],
                                                        __m128i (&m)[4]) {
  if constexpr (I == 0)
    e[0] = _mm_add_epi32(e[0], m[0]);
  else
    e[I % 2] = _mm_sha1nexte_epu32(e[I % 2], m[I % 4]);
  e[(I + 1) % 2] = abcd;
  if constexpr (I >= 3 && I <= 18) m[(I + 1) % 4] = _mm_sha1msg2_epu32(m[(I + 1) % 4], m[I % 4]);
  abcd = _mm_sha1rnds4_epu32(abcd, e[I % 2], I / 5);
  if constexpr (I >= 1 && I <= 16) m[(I + 3) % 4] = _mm_sha1msg1_epu32(m[(I + 3) % 4], m[I % 4]);
  if constexpr (I >= 2 && I <= 17) m[(I + 2) % 4] = _mm_xor_si128(m[(I + 2) % 4], m[I % 4]);
}

template <int... I>
SHA_X86_TARGET [[gnu::always_inline]] inline void sha1_steps(__m128i& abcd, __m128i (&e)[2],
                                                             __m128i (&m)[4],
                                                             std::integer_sequence<int, I...>) {
  (quad1<I>(abcd, e, m), ...);
}

// quad256 runs SHA-256 steps 4i to 4i + 3, two at a time. The schedule is a
// ring as in quad1: W[4j..4j+3] is begun at quad j - 3 (msg1) and finished
// at j - 1 (W[t-7] by alignr, then msg2). abef and cdgh swap roles after
// each pair of steps, so after four they are back.
template <int I>
SHA_X86_TARGET [[gnu::always_inline]] inline void quad256(__m128i& abef, __m128i& cdgh,
                                                          __m128i (&m)[4]) {
  __m128i wk = _mm_add_epi32(
      m[I % 4], _mm_load_si128(reinterpret_cast<const __m128i*>(sha_detail::SHA256_K + 4 * I)));
  cdgh = _mm_sha256rnds2_epu32(cdgh, abef, wk);
  if constexpr (I >= 3 && I <= 14) {
    const __m128i w7 = _mm_alignr_epi8(m[I % 4], m[(I + 3) % 4], 4);
    m[(I + 1) % 4] = _mm_sha256msg2_epu32(_mm_add_epi32(m[(I + 1) % 4], w7), m[I % 4]);
  }
  wk = _mm_shuffle_epi32(wk, 0x0E);
  abef = _mm_sha256rnds2_epu32(abef, cdgh, wk);
  if constexpr (I >= 1 && I <= 12) m[(I + 3) % 4] = _mm_sha256msg1_epu32(m[(I + 3) % 4], m[I % 4]);
}

template <int... I>
SHA_X86_TARGET [[gnu::always_inline]] inline void sha256_steps(__m128i& abef, __m128i& cdgh,
                                                               __m128i (&m)[4],
                                                               std::integer_sequence<int, I...>) {
  (quad256<I>(abef, cdgh, m), ...);
}

// load_words reads block as four vectors of big-endian words, word 0 in
// the lane that swap puts it in.
SHA_X86_TARGET [[gnu::always_inline]] inline void load_words(const std::uint8_t* block,
                                                             __m128i swap, __m128i (&m)[4]) {
  for (int i = 0; i < 4; ++i)
    m[i] =
        _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * i)), swap);
}

}  // namespace

// The SHA-1 instructions keep A in the top lane and E apart, in the top
// lane of its own register; the message words go in reversed, W[t] on top.
SHA_X86_TARGET void sha1_blocks_x86(Sha1State* state, const std::uint8_t* data,
                                    std::uint32_t count) {
  const __m128i reverse = _mm_set_epi64x(0x0001020304050607, 0x08090a0b0c0d0e0f);
  __m128i abcd =
      _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state->chain)), 0x1B);
  __m128i e_in = _mm_set_epi32(static_cast<int>(state->chain[4]), 0, 0, 0);
  do {
    __m128i m[4];
    load_words(sha_detail::next_block(state->block, data), reverse, m);
    const __m128i abcd_in = abcd;
    __m128i e[2] = {e_in, e_in};
    sha1_steps(abcd, e, m, std::make_integer_sequence<int, 20>{});
    // At the end e[0] holds abcd from before the last four steps.
    e_in = _mm_sha1nexte_epu32(e[0], e_in);
    abcd = _mm_add_epi32(abcd, abcd_in);
  } while (--count > 0);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state->chain), _mm_shuffle_epi32(abcd, 0x1B));
  state->chain[4] = static_cast<std::uint32_t>(_mm_extract_epi32(e_in, 3));
  state->block_len = 0;
}

// The SHA-256 instructions keep the state as A, B, E, F and C, D, G, H,
// each from the top lane down.
SHA_X86_TARGET void sha256_blocks_x86(Sha256State* state, const std::uint8_t* data,
                                      std::uint32_t count) {
  const __m128i swap = _mm_set_epi64x(0x0c0d0e0f08090a0b, 0x0405060700010203);
  const __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state->chain));
  const __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state->chain + 4));
  const __m128i cdab = _mm_shuffle_epi32(dcba, 0xB1);
  const __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1B);
  __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
  __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);
  do {
    __m128i m[4];
    load_words(sha_detail::next_block(state->block, data), swap, m);
    const __m128i abef_in = abef;
    const __m128i cdgh_in = cdgh;
    sha256_steps(abef, cdgh, m, std::make_integer_sequence<int, 16>{});
    abef = _mm_add_epi32(abef, abef_in);
    cdgh = _mm_add_epi32(cdgh, cdgh_in);
  } while (--count > 0);
  const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
  const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state->chain), _mm_blend_epi16(feba, dchg, 0xF0));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state->chain + 4), _mm_alignr_epi8(dchg, feba, 8));
  state->block_len = 0;
}

}  // namespace cryptor

#endif
