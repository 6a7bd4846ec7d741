// The AVX2 lane kernels (cryptor/xxtea_lanes.h): eight messages a
// 256-bit vector, up to four vectors in flight. Only these functions are
// compiled for AVX2, by target attributes, so the library still runs on
// a CPU without it; the caller checks CPU_AVX2 first. The kernels are those
// of cryptor/xxtea_lanes_avx512.cc on half the width: a CPU with AVX-512F
// takes those.
#include "cryptor/xxtea_lanes.h"
#include "cryptor/xxtea_step.h"

#if defined(__x86_64__)

#include <immintrin.h>

#include <cstddef>
#include <utility>

namespace cryptor {

namespace {

#define AVX2_TARGET [[gnu::target("avx2")]]
#define AVX2_OP [[gnu::always_inline]] AVX2_TARGET inline

using V = __m256i;
AVX2_OP V add(V a, V b) { return _mm256_add_epi32(a, b); }
AVX2_OP V sub(V a, V b) { return _mm256_sub_epi32(a, b); }
AVX2_OP V eor(V a, V b) { return _mm256_xor_si256(a, b); }
template <unsigned N>
AVX2_OP V shl(V a) {
  return _mm256_slli_epi32(a, N);
}
template <unsigned N>
AVX2_OP V shr(V a) {
  return _mm256_srli_epi32(a, N);
}
AVX2_OP V dup(std::uint32_t x) { return _mm256_set1_epi32(static_cast<int>(x)); }
AVX2_OP V load(const std::uint32_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
AVX2_OP void store(std::uint32_t* p, V v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

constexpr std::size_t WIDTH = 8;

// The mixing of one XXTEA step, lane by lane (xxtea_mx of cryptor/xxtea_step.h): y
// the word after the one being changed, z the word before, s the sum and k
// the key word k[(p & 3) ^ e] of each lane.
AVX2_OP V mx(V y, V z, V s, V k) {
  return eor(add(eor(shl<2>(y), shr<5>(z)), eor(shl<4>(z), shr<3>(y))), add(eor(s, y), eor(k, z)));
}

// A kernel runs G vectors (8 * G messages) of n words: word w of the G
// vectors at words + w * 8 * G, vector g at lane 8 * g. The kernels take
// the vectors as the pack I = 0 .. G - 1, so each line that uses I is G
// lines, one a vector, with no loop between them; key[i][g] holds key word
// i of vector g.

// One step of encryption at w: the words after w are still this round's
// input; x holds the words at w before the step, z those before them.
template <std::size_t... I>
AVX2_OP void encrypt_step(std::uint32_t*& w, V (&x)[sizeof...(I)], V (&z)[sizeof...(I)], V s,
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
AVX2_OP void decrypt_step(std::uint32_t*& w, V (&x)[sizeof...(I)], V (&y)[sizeof...(I)], V s,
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
AVX2_OP void round_keys(const std::uint32_t* keys, const std::uint32_t (&index)[4],
                        V (&k)[4][sizeof...(I)], std::index_sequence<I...>) {
  constexpr std::size_t LANES = WIDTH * sizeof...(I);
  for (unsigned j = 0; j < 4; ++j)
    ((k[j][I] = load(keys + index[j] * LANES + WIDTH * I)), ...);
}

template <std::size_t... I>
AVX2_TARGET void encrypt_lanes(std::uint32_t* words, std::uint32_t n, const std::uint32_t* keys,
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
AVX2_TARGET void decrypt_lanes(std::uint32_t* words, std::uint32_t n, const std::uint32_t* keys,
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

// The kernels of the record: lanes is 8, 16, 24 or 32.
AVX2_TARGET void encrypt(std::uint32_t* words, std::uint32_t n, const std::uint32_t* keys,
                         std::uint32_t lanes) {
  switch (lanes) {
    case 8:
      return encrypt_lanes(words, n, keys, std::make_index_sequence<1>());
    case 16:
      return encrypt_lanes(words, n, keys, std::make_index_sequence<2>());
    case 24:
      return encrypt_lanes(words, n, keys, std::make_index_sequence<3>());
    default:
      return encrypt_lanes(words, n, keys, std::make_index_sequence<4>());
  }
}

AVX2_TARGET void decrypt(std::uint32_t* words, std::uint32_t n, const std::uint32_t* keys,
                         std::uint32_t lanes) {
  switch (lanes) {
    case 8:
      return decrypt_lanes(words, n, keys, std::make_index_sequence<1>());
    case 16:
      return decrypt_lanes(words, n, keys, std::make_index_sequence<2>());
    case 24:
      return decrypt_lanes(words, n, keys, std::make_index_sequence<3>());
    default:
      return decrypt_lanes(words, n, keys, std::make_index_sequence<4>());
  }
}

// The moves: eight rows of eight words transposed in registers (pairs of
// words, of two-word pairs, then the 128-bit halves), so that row r, column
// c becomes row c, column r. The words at the end of a message that fill no
// whole row of eight go through masked loads and stores, which touch nothing
// past them.
AVX2_OP void transpose(V (&r)[8]) {
  V t[8];
#pragma GCC unroll 16
  for (unsigned i = 0; i < 8; i += 2) {
    t[i] = _mm256_unpacklo_epi32(r[i], r[i + 1]);
    t[i + 1] = _mm256_unpackhi_epi32(r[i], r[i + 1]);
  }
#pragma GCC unroll 16
  for (unsigned i = 0; i < 8; i += 4) {
    r[i] = _mm256_unpacklo_epi64(t[i], t[i + 2]);
    r[i + 1] = _mm256_unpackhi_epi64(t[i], t[i + 2]);
    r[i + 2] = _mm256_unpacklo_epi64(t[i + 1], t[i + 3]);
    r[i + 3] = _mm256_unpackhi_epi64(t[i + 1], t[i + 3]);
  }
// r[4g + e] holds, in its 128-bit half l, column 4l + e of rows 4g..4g+3.
#pragma GCC unroll 16
  for (unsigned e = 0; e < 4; ++e) {
    t[e] = _mm256_permute2x128_si256(r[e], r[4 + e], 0x20);
    t[4 + e] = _mm256_permute2x128_si256(r[e], r[4 + e], 0x31);
  }
#pragma GCC unroll 16
  for (unsigned i = 0; i < 8; ++i)
    r[i] = t[i];
}

// The mask of the first rows of eight words.
AVX2_OP V first_words(std::uint32_t rows) {
  const V index = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  return _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(rows)), index);
}

// Rows w .. w + rows - 1 (rows <= 8) of the eight sources, through a
// transposition, to the lanes; the loops over the rows are unrolled, and a
// row past rows is a test on a constant, so r stays in registers.
AVX2_OP void gather_rows(std::uint32_t* words, std::uint32_t lanes, const std::uint8_t* const* src,
                         std::uint32_t w, std::uint32_t rows) {
  V r[8];
  if (rows == 8) {
#pragma GCC unroll 8
    for (unsigned j = 0; j < 8; ++j)
      r[j] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src[j] + 4 * w));
  } else {
    const V mask = first_words(rows);
#pragma GCC unroll 8
    for (unsigned j = 0; j < 8; ++j)
      r[j] = _mm256_maskload_epi32(reinterpret_cast<const int*>(src[j] + 4 * w), mask);
  }
  transpose(r);
#pragma GCC unroll 8
  for (unsigned i = 0; i < 8; ++i)
    if (i < rows) store(words + (w + i) * lanes, r[i]);
}

AVX2_TARGET void gather(std::uint32_t* words, std::uint32_t lanes, const std::uint8_t* const* src,
                        std::uint32_t nwords) {
  std::uint32_t w = 0;
  for (; w + 8 <= nwords; w += 8)
    gather_rows(words, lanes, src, w, 8);
  if (w < nwords) gather_rows(words, lanes, src, w, nwords - w);
}

// Rows w .. w + rows - 1 of the lanes, through a transposition, to the first
// count destinations.
AVX2_OP void scatter_rows(const std::uint32_t* words, std::uint32_t lanes, std::uint8_t* const* dst,
                          std::uint32_t count, std::uint32_t w, std::uint32_t rows) {
  V r[8];
#pragma GCC unroll 8
  for (unsigned i = 0; i < 8; ++i)
    r[i] = i < rows ? load(words + (w + i) * lanes) : _mm256_setzero_si256();
  transpose(r);
  if (rows == 8) {
#pragma GCC unroll 8
    for (unsigned j = 0; j < 8; ++j)
      if (j < count) _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst[j] + 4 * w), r[j]);
  } else {
    const V mask = first_words(rows);
#pragma GCC unroll 8
    for (unsigned j = 0; j < 8; ++j)
      if (j < count) _mm256_maskstore_epi32(reinterpret_cast<int*>(dst[j] + 4 * w), mask, r[j]);
  }
}

AVX2_TARGET void scatter(const std::uint32_t* words, std::uint32_t lanes, std::uint8_t* const* dst,
                         std::uint32_t count, std::uint32_t nwords) {
  std::uint32_t w = 0;
  for (; w + 8 <= nwords; w += 8)
    scatter_rows(words, lanes, dst, count, w, 8);
  if (w < nwords) scatter_rows(words, lanes, dst, count, w, nwords - w);
}

}  // namespace

LaneKernels xxtea_lanes_avx2() { return {8, 32, encrypt, decrypt}; }
LaneMoves xxtea_moves_avx2() { return {gather, scatter}; }

}  // namespace cryptor

#else

namespace cryptor {

LaneKernels xxtea_lanes_avx2() { return {0, 0, nullptr, nullptr}; }
LaneMoves xxtea_moves_avx2() { return {nullptr, nullptr}; }

}  // namespace cryptor

#endif
