// The AVX-512F lane kernels (cryptor/xxtea_lanes.h): sixteen messages a
// 512-bit vector, up to four vectors in flight. Only these functions are
// compiled for AVX-512F, by target attributes, so the library still runs on
// a CPU without it; the caller checks CPU_AVX512F first. On this core a
// vector add, xor or shift takes two cycles, and one XXTEA step is a chain
// of five of them, so one vector alone waits most of the time: the chains of
// G vectors are independent and fill those cycles.
#include "cryptor/xxtea_lanes.h"
#include "cryptor/xxtea_step.h"

#if defined(__x86_64__)

// gcc 12's AVX-512 intrinsics start many results from an undefined vector
// that they then overwrite whole, which -Wuninitialized and
// -Wmaybe-uninitialized report.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif
#include <immintrin.h>

#include <cstddef>
#include <utility>

namespace cryptor {

namespace {

#define AVX512_TARGET [[gnu::target("avx512f")]]
#define AVX512_OP [[gnu::always_inline]] AVX512_TARGET inline

using V = __m512i;
AVX512_OP V add(V a, V b) { return _mm512_add_epi32(a, b); }
AVX512_OP V sub(V a, V b) { return _mm512_sub_epi32(a, b); }
AVX512_OP V eor(V a, V b) { return _mm512_xor_si512(a, b); }
template <unsigned N>
AVX512_OP V shl(V a) {
  return _mm512_slli_epi32(a, N);
}
template <unsigned N>
AVX512_OP V shr(V a) {
  return _mm512_srli_epi32(a, N);
}
AVX512_OP V dup(std::uint32_t x) { return _mm512_set1_epi32(static_cast<int>(x)); }
AVX512_OP V load(const std::uint32_t* p) { return _mm512_loadu_si512(p); }
AVX512_OP void store(std::uint32_t* p, V v) { _mm512_storeu_si512(p, v); }
AVX512_OP V load_bytes(const std::uint8_t* p) { return _mm512_loadu_si512(p); }

constexpr std::size_t WIDTH = 16;

// The mixing of one XXTEA step, lane by lane (xxtea_mx of cryptor/xxtea_step.h): y
// the word after the one being changed, z the word before, s the sum and k
// the key word k[(p & 3) ^ e] of each lane.
AVX512_OP V mx(V y, V z, V s, V k) {
  return eor(add(eor(shl<2>(y), shr<5>(z)), eor(shl<4>(z), shr<3>(y))), add(eor(s, y), eor(k, z)));
}

// A kernel runs G vectors (16 * G messages) of n words: word w of the G
// vectors at words + w * 16 * G, vector g at lane 16 * g. The kernels take
// the vectors as the pack I = 0 .. G - 1, so each line that uses I is G
// lines, one a vector, with no loop between them; key[i][g] holds key word
// i of vector g.

// One step of encryption at w: the words after w are still this round's
// input; x holds the words at w before the step, z those before them.
template <std::size_t... I>
AVX512_OP void encrypt_step(std::uint32_t*& w, V (&x)[sizeof...(I)], V (&z)[sizeof...(I)], V s,
                            const V (&k)[sizeof...(I)], std::index_sequence<I...>) {
  constexpr std::size_t LANES = WIDTH * sizeof...(I);
  const V y[] = {load(w + LANES + WIDTH * I)...};
  ((z[I] = add(x[I], mx(y[I], z[I], s, k[I]))), ...);
  (store(w + WIDTH * I, z[I]), ...);
  ((x[I] = y[I]), ...);
  w += LANES;
}

// One step of decryption at w: the words before w are still this round's
// input; x holds the words at w before the step, y those after them.
template <std::size_t... I>
AVX512_OP void decrypt_step(std::uint32_t*& w, V (&x)[sizeof...(I)], V (&y)[sizeof...(I)], V s,
                            const V (&k)[sizeof...(I)], std::index_sequence<I...>) {
  constexpr std::size_t LANES = WIDTH * sizeof...(I);
  const V z[] = {load(w - LANES + WIDTH * I)...};
  ((y[I] = sub(x[I], mx(y[I], z[I], s, k[I]))), ...);
  (store(w + WIDTH * I, y[I]), ...);
  ((x[I] = z[I]), ...);
  w -= LANES;
}

// The key words of a round are read from the caller's keys, not kept in a
// table of this frame: e changes from round to round, and a table indexed
// by it would be a copy of the key on the stack.
template <std::size_t... I>
AVX512_OP void round_keys(const std::uint32_t* keys, const std::uint32_t (&index)[4],
                          V (&k)[4][sizeof...(I)], std::index_sequence<I...>) {
  constexpr std::size_t LANES = WIDTH * sizeof...(I);
  for (unsigned j = 0; j < 4; ++j)
    ((k[j][I] = load(keys + index[j] * LANES + WIDTH * I)), ...);
}

template <std::size_t... I>
AVX512_TARGET void encrypt_lanes(std::uint32_t* words, std::uint32_t n, const std::uint32_t* keys,
                                 std::index_sequence<I...> vectors) {
  constexpr std::size_t G = sizeof...(I), LANES = WIDTH * G;
  const std::uint32_t last = n - 1;
  const std::uint32_t groups = last / 4;
  const std::uint32_t rest = last % 4;
  std::uint32_t rounds = 6 + 52 / n;
  std::uint32_t sum = 0;
  V z[G] = {load(words + last * LANES + WIDTH * I)...};
  while (rounds-- > 0) {
    sum += XXTEA_DELTA;
    const std::uint32_t e = (sum >> 2) & 3;
    const V s = dup(sum);
    // Step p of the round takes key word k[(p & 3) ^ e].
    V k[4][G];
    round_keys(keys, {e, 1 ^ e, 2 ^ e, 3 ^ e}, k, vectors);
    std::uint32_t* w = words;
    V x[G] = {load(w + WIDTH * I)...};
    // Steps p = 0 .. n - 2, in groups of four whose key words are fixed for
    // the round.
    for (std::uint32_t i = groups; i != 0; --i) {
      encrypt_step(w, x, z, s, k[0], vectors);
      encrypt_step(w, x, z, s, k[1], vectors);
      encrypt_step(w, x, z, s, k[2], vectors);
      encrypt_step(w, x, z, s, k[3], vectors);
    }
    if (rest > 0) encrypt_step(w, x, z, s, k[0], vectors);
    if (rest > 1) encrypt_step(w, x, z, s, k[1], vectors);
    if (rest > 2) encrypt_step(w, x, z, s, k[2], vectors);
    // The last words' neighbours after them are words 0, already changed.
    const std::uint32_t kl = (last & 3) ^ e;
    ((z[I] = add(x[I], mx(load(words + WIDTH * I), z[I], s, load(keys + kl * LANES + WIDTH * I)))),
     ...);
    (store(w + WIDTH * I, z[I]), ...);
  }
}

// The rounds and the steps run backwards, from the sum's final value and
// from the last word, as in cryptor/cryptor.cc.
template <std::size_t... I>
AVX512_TARGET void decrypt_lanes(std::uint32_t* words, std::uint32_t n, const std::uint32_t* keys,
                                 std::index_sequence<I...> vectors) {
  constexpr std::size_t G = sizeof...(I), LANES = WIDTH * G;
  const std::uint32_t last = n - 1;
  const std::uint32_t groups = last / 4;
  const std::uint32_t rest = last % 4;
  std::uint32_t rounds = 6 + 52 / n;
  std::uint32_t sum = rounds * XXTEA_DELTA;
  V y[G] = {load(words + WIDTH * I)...};
  while (rounds-- > 0) {
    const std::uint32_t e = (sum >> 2) & 3;
    const V s = dup(sum);
    // Step j of the round changes word p = last - j.
    V k[4][G];
    round_keys(keys,
               {(last & 3) ^ e, ((last - 1) & 3) ^ e, ((last - 2) & 3) ^ e, ((last - 3) & 3) ^ e},
               k, vectors);
    std::uint32_t* w = words + last * LANES;
    V x[G] = {load(w + WIDTH * I)...};
    // Steps p = n - 1 .. 1.
    for (std::uint32_t i = groups; i != 0; --i) {
      decrypt_step(w, x, y, s, k[0], vectors);
      decrypt_step(w, x, y, s, k[1], vectors);
      decrypt_step(w, x, y, s, k[2], vectors);
      decrypt_step(w, x, y, s, k[3], vectors);
    }
    if (rest > 0) decrypt_step(w, x, y, s, k[0], vectors);
    if (rest > 1) decrypt_step(w, x, y, s, k[1], vectors);
    if (rest > 2) decrypt_step(w, x, y, s, k[2], vectors);
    // Words 0's neighbours before them are the last words, already changed.
    // Word 0 takes k[e], read from the keys: a fifth key vector would not
    // stay in a register.
    ((y[I] = sub(x[I], mx(y[I], load(words + last * LANES + WIDTH * I), s,
                          load(keys + e * LANES + WIDTH * I)))),
     ...);
    (store(words + WIDTH * I, y[I]), ...);
    sum -= XXTEA_DELTA;
  }
}

// The kernels of the record: lanes is 16, 32, 48 or 64.
AVX512_TARGET void encrypt(std::uint32_t* words, std::uint32_t n, const std::uint32_t* keys,
                           std::uint32_t lanes) {
  switch (lanes) {
    case 16:
      return encrypt_lanes(words, n, keys, std::make_index_sequence<1>());
    case 32:
      return encrypt_lanes(words, n, keys, std::make_index_sequence<2>());
    case 48:
      return encrypt_lanes(words, n, keys, std::make_index_sequence<3>());
    default:
      return encrypt_lanes(words, n, keys, std::make_index_sequence<4>());
  }
}

AVX512_TARGET void decrypt(std::uint32_t* words, std::uint32_t n, const std::uint32_t* keys,
                           std::uint32_t lanes) {
  switch (lanes) {
    case 16:
      return decrypt_lanes(words, n, keys, std::make_index_sequence<1>());
    case 32:
      return decrypt_lanes(words, n, keys, std::make_index_sequence<2>());
    case 48:
      return decrypt_lanes(words, n, keys, std::make_index_sequence<3>());
    default:
      return decrypt_lanes(words, n, keys, std::make_index_sequence<4>());
  }
}

// The moves: sixteen rows of sixteen words transposed in registers, in four
// stages of shuffles (pairs of words, of two-word pairs, then 128-bit lanes
// twice), so that row r, column c becomes row c, column r. The words at the
// end of a message that fill no whole row of sixteen go through masked loads
// and stores, which touch nothing past them.
AVX512_OP void transpose(V (&r)[16]) {
  V t[16];
#pragma GCC unroll 16
  for (unsigned i = 0; i < 16; i += 2) {
    t[i] = _mm512_unpacklo_epi32(r[i], r[i + 1]);
    t[i + 1] = _mm512_unpackhi_epi32(r[i], r[i + 1]);
  }
#pragma GCC unroll 16
  for (unsigned i = 0; i < 16; i += 4) {
    r[i] = _mm512_unpacklo_epi64(t[i], t[i + 2]);
    r[i + 1] = _mm512_unpackhi_epi64(t[i], t[i + 2]);
    r[i + 2] = _mm512_unpacklo_epi64(t[i + 1], t[i + 3]);
    r[i + 3] = _mm512_unpackhi_epi64(t[i + 1], t[i + 3]);
  }
// r[4g + e] holds, in its 128-bit lane l, column 4l + e of rows 4g..4g+3.
#pragma GCC unroll 16
  for (unsigned e = 0; e < 4; ++e) {
    t[e] = _mm512_shuffle_i32x4(r[e], r[4 + e], 0x88);
    t[4 + e] = _mm512_shuffle_i32x4(r[e], r[4 + e], 0xDD);
    t[8 + e] = _mm512_shuffle_i32x4(r[8 + e], r[12 + e], 0x88);
    t[12 + e] = _mm512_shuffle_i32x4(r[8 + e], r[12 + e], 0xDD);
  }
#pragma GCC unroll 16
  for (unsigned e = 0; e < 4; ++e) {
    r[e] = _mm512_shuffle_i32x4(t[e], t[8 + e], 0x88);
    r[8 + e] = _mm512_shuffle_i32x4(t[e], t[8 + e], 0xDD);
    r[4 + e] = _mm512_shuffle_i32x4(t[4 + e], t[12 + e], 0x88);
    r[12 + e] = _mm512_shuffle_i32x4(t[4 + e], t[12 + e], 0xDD);
  }
}

// Rows w .. w + rows - 1 (rows <= 16) of the sixteen sources, through a
// transposition, to the lanes; the loops over the rows are unrolled, and a
// row past rows is a test on a constant, so r stays in registers.
AVX512_OP void gather_rows(std::uint32_t* words, std::uint32_t lanes,
                           const std::uint8_t* const* src, std::uint32_t w, std::uint32_t rows) {
  V r[16];
  if (rows == 16) {
#pragma GCC unroll 16
    for (unsigned j = 0; j < 16; ++j)
      r[j] = load_bytes(src[j] + 4 * w);
  } else {
    const auto mask = static_cast<__mmask16>((1u << rows) - 1);
#pragma GCC unroll 16
    for (unsigned j = 0; j < 16; ++j)
      r[j] = _mm512_maskz_loadu_epi32(mask, src[j] + 4 * w);
  }
  transpose(r);
#pragma GCC unroll 16
  for (unsigned i = 0; i < 16; ++i)
    if (i < rows) store(words + (w + i) * lanes, r[i]);
}

AVX512_TARGET void gather(std::uint32_t* words, std::uint32_t lanes, const std::uint8_t* const* src,
                          std::uint32_t nwords) {
  std::uint32_t w = 0;
  for (; w + 16 <= nwords; w += 16)
    gather_rows(words, lanes, src, w, 16);
  if (w < nwords) gather_rows(words, lanes, src, w, nwords - w);
}

// Rows w .. w + rows - 1 of the lanes, through a transposition, to the first
// count destinations.
AVX512_OP void scatter_rows(const std::uint32_t* words, std::uint32_t lanes,
                            std::uint8_t* const* dst, std::uint32_t count, std::uint32_t w,
                            std::uint32_t rows) {
  V r[16];
#pragma GCC unroll 16
  for (unsigned i = 0; i < 16; ++i)
    r[i] = i < rows ? load(words + (w + i) * lanes) : _mm512_setzero_si512();
  transpose(r);
  if (rows == 16) {
#pragma GCC unroll 16
    for (unsigned j = 0; j < 16; ++j)
      if (j < count) _mm512_storeu_si512(dst[j] + 4 * w, r[j]);
  } else {
    const auto mask = static_cast<__mmask16>((1u << rows) - 1);
#pragma GCC unroll 16
    for (unsigned j = 0; j < 16; ++j)
      if (j < count) _mm512_mask_storeu_epi32(dst[j] + 4 * w, mask, r[j]);
  }
}

AVX512_TARGET void scatter(const std::uint32_t* words, std::uint32_t lanes,
                           std::uint8_t* const* dst, std::uint32_t count, std::uint32_t nwords) {
  std::uint32_t w = 0;
  for (; w + 16 <= nwords; w += 16)
    scatter_rows(words, lanes, dst, count, w, 16);
  if (w < nwords) scatter_rows(words, lanes, dst, count, w, nwords - w);
}

}  // namespace

LaneKernels xxtea_lanes_avx512() { return {16, 64, encrypt, decrypt}; }
LaneMoves xxtea_moves_avx512() { return {gather, scatter}; }

}  // namespace cryptor

#else

namespace cryptor {

LaneKernels xxtea_lanes_avx512() { return {0, 0, nullptr, nullptr}; }
LaneMoves xxtea_moves_avx512() { return {nullptr, nullptr}; }

}  // namespace cryptor

#endif
