// The NEON lane kernels (cryptor/xxtea_lanes.h): four messages a 128-bit
// vector, up to four vectors in flight on AArch64 and two on 32-bit ARM.
// NEON is part of every AArch64 core; on 32-bit ARM it is optional
// (armeabi-v7a promises VFPv3-D16 only), so there only these functions are
// compiled for NEON, by target attributes: the rest of the library runs on
// a core without it, and the object stays tagged ARMv7 (NEON is an ARMv7
// extension) and claims no NEON.
#include "cryptor/xxtea_lanes.h"
#include "cryptor/xxtea_step.h"

#if defined(__aarch64__) || defined(__arm__)

#include <cstddef>
#include <utility>

#if !defined(__clang__)
// gcc's arm_neon.h declares every intrinsic for functions with the target.
#include <arm_neon.h>
#endif

namespace cryptor {

namespace {

#if defined(__aarch64__)
#define NEON_TARGET
#elif defined(__clang__)
// The armeabi-v7a flags clear NEON's 32 registers and VFPv3 with it.
#define NEON_TARGET [[gnu::target("neon,d32,vfp3,vfp3sp")]]
#else
#define NEON_TARGET [[gnu::target("fpu=neon")]]
#endif
#define NEON_OP [[gnu::always_inline]] NEON_TARGET inline

// One vector of four lanes and its operations, one instruction each. gcc
// takes arm_neon.h's intrinsics, which its header declares for functions
// with the target. clang takes its own vectors, whose operators it emits as
// NEON's: clang 14's arm_neon.h refuses a 32-bit file built without NEON,
// even where a function's target enables it.
#if defined(__clang__)
using V = std::uint32_t __attribute__((vector_size(16)));
NEON_OP V add(V a, V b) { return a + b; }
NEON_OP V sub(V a, V b) { return a - b; }
NEON_OP V eor(V a, V b) { return a ^ b; }
template <int N>
NEON_OP V shl(V a) {
  return a << N;
}
template <int N>
NEON_OP V shr(V a) {
  return a >> N;
}
NEON_OP V dup(std::uint32_t x) { return V{} + x; }
NEON_OP V load(const std::uint32_t* p) {
  V v;
  __builtin_memcpy(&v, p, sizeof v);
  return v;
}
NEON_OP void store(std::uint32_t* p, V v) { __builtin_memcpy(p, &v, sizeof v); }
#else
using V = uint32x4_t;
NEON_OP V add(V a, V b) { return vaddq_u32(a, b); }
NEON_OP V sub(V a, V b) { return vsubq_u32(a, b); }
NEON_OP V eor(V a, V b) { return veorq_u32(a, b); }
template <int N>
NEON_OP V shl(V a) {
  return vshlq_n_u32(a, N);
}
template <int N>
NEON_OP V shr(V a) {
  return vshrq_n_u32(a, N);
}
NEON_OP V dup(std::uint32_t x) { return vdupq_n_u32(x); }
NEON_OP V load(const std::uint32_t* p) { return vld1q_u32(p); }
NEON_OP void store(std::uint32_t* p, V v) { vst1q_u32(p, v); }
#endif

// The mixing of one XXTEA step, lane by lane (xxtea_mx of cryptor/xxtea_step.h):
// y the word after the one being changed, z the word before, s the sum and
// k the key word k[(p & 3) ^ e] of each lane.
NEON_OP V mx(V y, V z, V s, V k) {
  return eor(add(eor(shl<2>(y), shr<5>(z)), eor(shl<4>(z), shr<3>(y))), add(eor(s, y), eor(k, z)));
}

// A kernel runs G vectors (4 * G messages) of n words, word w of the G
// vectors at words + w * 4 * G, vector g at lane 4 * g. The G chains do not
// depend on each other, so each hides the latency of the others; a kernel
// takes the vectors as the pack I = 0 .. G - 1, and each line that uses I
// is G lines, one a vector, with no loop between them. key[i][g] holds key
// word i of vector g.

// One step of encryption at w, of the G vectors: the words after w are still
// this round's input; x holds the words at w before the step, z those before
// them.
template <std::size_t... I>
NEON_OP void encrypt_step(std::uint32_t*& w, V (&x)[sizeof...(I)], V (&z)[sizeof...(I)], V s,
                          const V (&k)[sizeof...(I)], std::index_sequence<I...>) {
  constexpr std::size_t LANES = 4 * sizeof...(I);
  const V y[] = {load(w + LANES + 4 * I)...};
  ((z[I] = add(x[I], mx(y[I], z[I], s, k[I]))), ...);
  (store(w + 4 * I, z[I]), ...);
  ((x[I] = y[I]), ...);
  w += LANES;
}

// One step of decryption at w: the words before w are still this round's
// input; x holds the words at w before the step, y those after them.
template <std::size_t... I>
NEON_OP void decrypt_step(std::uint32_t*& w, V (&x)[sizeof...(I)], V (&y)[sizeof...(I)], V s,
                          const V (&k)[sizeof...(I)], std::index_sequence<I...>) {
  constexpr std::size_t LANES = 4 * sizeof...(I);
  const V z[] = {load(w - LANES + 4 * I)...};
  ((y[I] = sub(x[I], mx(y[I], z[I], s, k[I]))), ...);
  (store(w + 4 * I, y[I]), ...);
  ((x[I] = z[I]), ...);
  w -= LANES;
}

template <std::size_t... I>
NEON_TARGET void encrypt_lanes(std::uint32_t* words, std::uint32_t n, const std::uint32_t* keys,
                               std::index_sequence<I...> vectors) {
  constexpr std::size_t G = sizeof...(I), LANES = 4 * G;
  const V key[4][G] = {{load(keys + 4 * I)...},
                       {load(keys + LANES + 4 * I)...},
                       {load(keys + 2 * LANES + 4 * I)...},
                       {load(keys + 3 * LANES + 4 * I)...}};
  const std::uint32_t last = n - 1;
  const std::uint32_t groups = last / 4;
  const std::uint32_t rest = last % 4;
  std::uint32_t rounds = 6 + 52 / n;
  std::uint32_t sum = 0;
  V z[G] = {load(words + last * LANES + 4 * I)...};
  while (rounds-- > 0) {
    sum += XXTEA_DELTA;
    const std::uint32_t e = (sum >> 2) & 3;
    const V s = dup(sum);
    // Step p of the round takes key word k[(p & 3) ^ e].
    const V k[4][G] = {{key[e][I]...}, {key[1 ^ e][I]...}, {key[2 ^ e][I]...}, {key[3 ^ e][I]...}};
    std::uint32_t* w = words;
    V x[G] = {load(w + 4 * I)...};
    // Steps p = 0 .. n - 2, in groups of four whose key words are fixed
    // for the round.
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
    ((z[I] = add(x[I], mx(load(words + 4 * I), z[I], s, key[kl][I]))), ...);
    (store(w + 4 * I, z[I]), ...);
  }
}

// The rounds and the steps run backwards, from the sum's final value and
// from the last word, as in cryptor/cryptor.cc.
template <std::size_t... I>
NEON_TARGET void decrypt_lanes(std::uint32_t* words, std::uint32_t n, const std::uint32_t* keys,
                               std::index_sequence<I...> vectors) {
  constexpr std::size_t G = sizeof...(I), LANES = 4 * G;
  const V key[4][G] = {{load(keys + 4 * I)...},
                       {load(keys + LANES + 4 * I)...},
                       {load(keys + 2 * LANES + 4 * I)...},
                       {load(keys + 3 * LANES + 4 * I)...}};
  const std::uint32_t last = n - 1;
  const std::uint32_t groups = last / 4;
  const std::uint32_t rest = last % 4;
  std::uint32_t rounds = 6 + 52 / n;
  std::uint32_t sum = rounds * XXTEA_DELTA;
  V y[G] = {load(words + 4 * I)...};
  while (rounds-- > 0) {
    const std::uint32_t e = (sum >> 2) & 3;
    const V s = dup(sum);
    // Step j of the round changes word p = last - j.
    const std::uint32_t k0 = (last & 3) ^ e, k1 = ((last - 1) & 3) ^ e, k2 = ((last - 2) & 3) ^ e,
                        k3 = ((last - 3) & 3) ^ e;
    const V k[4][G] = {{key[k0][I]...}, {key[k1][I]...}, {key[k2][I]...}, {key[k3][I]...}};
    std::uint32_t* w = words + last * LANES;
    V x[G] = {load(w + 4 * I)...};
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
    ((y[I] = sub(x[I], mx(y[I], load(words + last * LANES + 4 * I), s, key[e][I]))), ...);
    (store(words + 4 * I, y[I]), ...);
    sum -= XXTEA_DELTA;
  }
}

// The most lanes a call takes. AArch64 has 32 vector registers: four
// vectors, their key words and the step's temporaries nearly fit. AArch32
// has 16 of 128 bits: with four vectors the key words spill, and 16 lanes
// count 8.0 instructions a byte at 1 KiB against 6.1 for 8 lanes (gcc 12)
// and 5.9 for 4, which have no second chain to hide the latency of the
// first.
#if defined(__aarch64__)
constexpr std::uint32_t MAX_LANES = 16;
#else
constexpr std::uint32_t MAX_LANES = 8;
#endif

// The kernels of the record: lanes is a multiple of 4 up to MAX_LANES.
NEON_TARGET void encrypt(std::uint32_t* words, std::uint32_t n, const std::uint32_t* keys,
                         std::uint32_t lanes) {
  switch (lanes) {
    case 4:
      return encrypt_lanes(words, n, keys, std::make_index_sequence<1>());
#if defined(__aarch64__)
    case 8:
      return encrypt_lanes(words, n, keys, std::make_index_sequence<2>());
    case 12:
      return encrypt_lanes(words, n, keys, std::make_index_sequence<3>());
#endif
    default:
      return encrypt_lanes(words, n, keys, std::make_index_sequence<MAX_LANES / 4>());
  }
}

NEON_TARGET void decrypt(std::uint32_t* words, std::uint32_t n, const std::uint32_t* keys,
                         std::uint32_t lanes) {
  switch (lanes) {
    case 4:
      return decrypt_lanes(words, n, keys, std::make_index_sequence<1>());
#if defined(__aarch64__)
    case 8:
      return decrypt_lanes(words, n, keys, std::make_index_sequence<2>());
    case 12:
      return decrypt_lanes(words, n, keys, std::make_index_sequence<3>());
#endif
    default:
      return decrypt_lanes(words, n, keys, std::make_index_sequence<MAX_LANES / 4>());
  }
}

}  // namespace

LaneKernels xxtea_lanes_neon() { return {4, MAX_LANES, encrypt, decrypt}; }

}  // namespace cryptor

#else

namespace cryptor {

LaneKernels xxtea_lanes_neon() { return {0, 0, nullptr, nullptr}; }

}  // namespace cryptor

#endif
