// The SHA-1 and SHA-256 block functions with the ARMv8 SHA instructions,
// for AArch64 and for AArch32. Only these functions are compiled for ARMv8
// with the SHA extension, by target attributes, so a 32-bit build stays an
// ARMv7 build (its objects are tagged ARMv7); only sha1_blocks_for and
// sha256_blocks_for call them, on a CPU that has the instructions.
#include "digest/sha_compress.h"

#if defined(__arm__) || defined(__aarch64__)

#include <utility>

#if !defined(__clang__)
// gcc's arm_neon.h declares every intrinsic for functions with the target.
#include <arm_neon.h>
#endif

namespace cryptor {

#if defined(__clang__)

// clang's arm_neon.h declares the SHA intrinsics only to a file built for
// ARMv8 with the extension (clang 14 also in AArch64), so its builtins under
// them are named directly, on vectors of the compiler's own, as
// digest/crc32_arm.cc names the CRC32 builtins. In AArch32 the target
// lists NEON's 32 registers and VFPv3 (both cleared by the armeabi-v7a
// flags): without them the vectors do not fit the function's registers.
#if defined(__aarch64__)
#define SHA_TARGET [[gnu::target("neon,sha2")]]
#else
#define SHA_TARGET [[gnu::target("v8,neon,d32,vfp3,vfp3sp,sha2")]]
#endif
// The builtins that take their vectors as bytes lost the _v of their names
// after clang 14, whose __has_builtin is the one that answers for them.
#if __has_builtin(__builtin_neon_vsha256hq_v)
#define SHA_BYTES_BUILTIN(name) __builtin_neon_##name##_v
#else
#define SHA_BYTES_BUILTIN(name) __builtin_neon_##name##_u32
#endif

namespace {

using Vec = std::uint32_t __attribute__((vector_size(16)));
using Bytes = std::int8_t __attribute__((vector_size(16)));
// The builtins' code for a vector of four unsigned 32-bit words.
constexpr int U32X4 = 50;

// The vector operations of the block functions, one instruction each: the
// SHA instructions, rev32 (each word's bytes reversed) and in AArch64 load4
// (the 64 bytes at p as four vectors).
#define SHA_OP [[gnu::always_inline]] SHA_TARGET inline

SHA_OP Vec rev32(Vec v) {
  return reinterpret_cast<Vec>(__builtin_shufflevector(reinterpret_cast<Bytes>(v),
                                                       reinterpret_cast<Bytes>(v), 3, 2, 1, 0, 7, 6,
                                                       5, 4, 11, 10, 9, 8, 15, 14, 13, 12));
}
SHA_OP Vec sha1c(Vec abcd, std::uint32_t e, Vec wk) {
  return __builtin_neon_vsha1cq_u32(abcd, e, wk);
}
SHA_OP Vec sha1p(Vec abcd, std::uint32_t e, Vec wk) {
  return __builtin_neon_vsha1pq_u32(abcd, e, wk);
}
SHA_OP Vec sha1m(Vec abcd, std::uint32_t e, Vec wk) {
  return __builtin_neon_vsha1mq_u32(abcd, e, wk);
}
#if defined(__aarch64__)
SHA_OP std::uint32_t sha1h(std::uint32_t a) { return __builtin_neon_vsha1h_u32(a); }
#endif
SHA_OP Vec sha1su0(Vec a, Vec b, Vec c) {
  return reinterpret_cast<Vec>(SHA_BYTES_BUILTIN(vsha1su0q)(
      reinterpret_cast<Bytes>(a), reinterpret_cast<Bytes>(b), reinterpret_cast<Bytes>(c), U32X4));
}
SHA_OP Vec sha1su1(Vec a, Vec b) {
  return reinterpret_cast<Vec>(
      SHA_BYTES_BUILTIN(vsha1su1q)(reinterpret_cast<Bytes>(a), reinterpret_cast<Bytes>(b), U32X4));
}
SHA_OP Vec sha256h(Vec abcd, Vec efgh, Vec wk) {
  return reinterpret_cast<Vec>(SHA_BYTES_BUILTIN(vsha256hq)(reinterpret_cast<Bytes>(abcd),
                                                            reinterpret_cast<Bytes>(efgh),
                                                            reinterpret_cast<Bytes>(wk), U32X4));
}
SHA_OP Vec sha256h2(Vec efgh, Vec abcd, Vec wk) {
  return reinterpret_cast<Vec>(SHA_BYTES_BUILTIN(vsha256h2q)(reinterpret_cast<Bytes>(efgh),
                                                             reinterpret_cast<Bytes>(abcd),
                                                             reinterpret_cast<Bytes>(wk), U32X4));
}
SHA_OP Vec sha256su0(Vec a, Vec b) {
  return reinterpret_cast<Vec>(SHA_BYTES_BUILTIN(vsha256su0q)(reinterpret_cast<Bytes>(a),
                                                              reinterpret_cast<Bytes>(b), U32X4));
}
SHA_OP Vec sha256su1(Vec a, Vec b, Vec c) {
  return reinterpret_cast<Vec>(SHA_BYTES_BUILTIN(vsha256su1q)(
      reinterpret_cast<Bytes>(a), reinterpret_cast<Bytes>(b), reinterpret_cast<Bytes>(c), U32X4));
}
#if defined(__aarch64__)
SHA_OP void load4(const std::uint8_t* p, Vec (&m)[4]) {
  __builtin_neon_vld1q_x4_v(m, p, 48);  // 48: 16 unsigned bytes
}
#endif

}  // namespace

#else  // gcc

#if defined(__aarch64__)
#define SHA_TARGET [[gnu::target("+crypto")]]
#else
#define SHA_TARGET [[gnu::target("arch=armv8-a+crypto,fpu=crypto-neon-fp-armv8")]]
#endif

namespace {

using Vec = uint32x4_t;

// The same operations as for clang.
#define SHA_OP [[gnu::always_inline]] SHA_TARGET inline

SHA_OP Vec rev32(Vec v) { return vreinterpretq_u32_u8(vrev32q_u8(vreinterpretq_u8_u32(v))); }
SHA_OP Vec sha1c(Vec abcd, std::uint32_t e, Vec wk) { return vsha1cq_u32(abcd, e, wk); }
SHA_OP Vec sha1p(Vec abcd, std::uint32_t e, Vec wk) { return vsha1pq_u32(abcd, e, wk); }
SHA_OP Vec sha1m(Vec abcd, std::uint32_t e, Vec wk) { return vsha1mq_u32(abcd, e, wk); }
#if defined(__aarch64__)
SHA_OP std::uint32_t sha1h(std::uint32_t a) { return vsha1h_u32(a); }
#endif
SHA_OP Vec sha1su0(Vec a, Vec b, Vec c) { return vsha1su0q_u32(a, b, c); }
SHA_OP Vec sha1su1(Vec a, Vec b) { return vsha1su1q_u32(a, b); }
SHA_OP Vec sha256h(Vec abcd, Vec efgh, Vec wk) { return vsha256hq_u32(abcd, efgh, wk); }
SHA_OP Vec sha256h2(Vec efgh, Vec abcd, Vec wk) { return vsha256h2q_u32(efgh, abcd, wk); }
SHA_OP Vec sha256su0(Vec a, Vec b) { return vsha256su0q_u32(a, b); }
SHA_OP Vec sha256su1(Vec a, Vec b, Vec c) { return vsha256su1q_u32(a, b, c); }
#if defined(__aarch64__)
SHA_OP void load4(const std::uint8_t* p, Vec (&m)[4]) {
  const uint8x16x4_t v = vld1q_u8_x4(p);
  m[0] = vreinterpretq_u32_u8(v.val[0]);
  m[1] = vreinterpretq_u32_u8(v.val[1]);
  m[2] = vreinterpretq_u32_u8(v.val[2]);
  m[3] = vreinterpretq_u32_u8(v.val[3]);
}
#endif

}  // namespace

#endif

namespace {

// Vectors are read and written through __builtin_memcpy, at any address,
// one vector load or store each: with _FORTIFY_SOURCE, the memcpy of the C
// library's headers is a function without the target, and clang 14 then
// spills the block's vectors to the stack.
SHA_OP Vec load(const void* p) {
  Vec v;
  __builtin_memcpy(&v, p, sizeof v);
  return v;
}

SHA_OP void store(void* p, Vec v) { __builtin_memcpy(p, &v, sizeof v); }

// load_block reads the block at data as four vectors of big-endian words
// and copies it into block. (Called with data at block, the one already in
// block, it stores the same bytes back: no branch a block.)
SHA_OP void load_block(std::uint8_t* block, const std::uint8_t* data, Vec (&m)[4]) {
#if defined(__aarch64__)
  load4(data, m);  // one instruction in AArch64
#else
  m[0] = load(data);
  m[1] = load(data + 16);
  m[2] = load(data + 32);
  m[3] = load(data + 48);
#endif
  store(block, m[0]);
  store(block + 16, m[1]);
  store(block + 32, m[2]);
  store(block + 48, m[3]);
  m[0] = rev32(m[0]);
  m[1] = rev32(m[1]);
  m[2] = rev32(m[2]);
  m[3] = rev32(m[3]);
}

constexpr std::uint32_t K1[4] = {0x5A827999, 0x6ED9EBA1, 0x8F1BBCDC, 0xCA62C1D6};

// quad1 runs SHA-1 steps 4i to 4i + 3. Four registers hold the schedule
// as a ring, m[i % 4] holding W[4i..4i+3] once complete: W[4j..4j+3] is
// begun at quad j - 4 (su0) and finished at quad j - 3 (su1).
template <int I>
SHA_OP void quad1(Vec& abcd, std::uint32_t& e, Vec (&m)[4]) {
  const Vec wk = m[I % 4] + K1[I / 5];
  // SHA1H is a rotation by 30. In AArch32 its intrinsic moves E between
  // core and vector registers twice; the rotation in a core register moves
  // it once.
#if defined(__aarch64__)
  const std::uint32_t e_next = sha1h(abcd[0]);
#else
  const std::uint32_t a = abcd[0];
  const std::uint32_t e_next = a << 30 | a >> 2;
#endif
  if constexpr (I < 5)
    abcd = sha1c(abcd, e, wk);
  else if constexpr (I >= 10 && I < 15)
    abcd = sha1m(abcd, e, wk);
  else
    abcd = sha1p(abcd, e, wk);
  e = e_next;
  if constexpr (I >= 1 && I <= 16) m[(I + 3) % 4] = sha1su1(m[(I + 3) % 4], m[(I + 2) % 4]);
  if constexpr (I <= 15) m[I % 4] = sha1su0(m[I % 4], m[(I + 1) % 4], m[(I + 2) % 4]);
}

template <int... I>
SHA_OP void sha1_steps(Vec& abcd, std::uint32_t& e, Vec (&m)[4], std::integer_sequence<int, I...>) {
  (quad1<I>(abcd, e, m), ...);
}

// constants loads the round constants of two quads, k0 and k1, and moves
// k past them: a block's steps walk k through SHA256_K.
SHA_OP void constants(const std::uint32_t*& k, Vec& k0, Vec& k1) {
#if defined(__clang__) && defined(__arm__)
  // clang on AArch32: one load of both, or it spills all 16 to the stack.
  asm volatile("" : "+r"(k));
  struct {
    Vec v[2];
  } pair;
  __builtin_neon_vld1q_x2_v(&pair, k, U32X4);
  k0 = pair.v[0];
  k1 = pair.v[1];
#else
  k0 = load(k);
  k1 = load(k + 4);
#endif
  k += 8;
}

// quad256 runs SHA-256 steps 4i to 4i + 3 with their round constants kc;
// W[4j..4j+3] is formed in place of W[4j-16..4j-13] at quad j - 4, once
// that has been added in.
template <int I>
SHA_OP void quad256(Vec& abcd, Vec& efgh, Vec (&m)[4], Vec kc) {
  const Vec wk = m[I % 4] + kc;
  const Vec abcd_in = abcd;
  abcd = sha256h(abcd, efgh, wk);
  efgh = sha256h2(efgh, abcd_in, wk);
  if constexpr (I < 12)
    m[I % 4] = sha256su1(sha256su0(m[I % 4], m[(I + 1) % 4]), m[(I + 2) % 4], m[(I + 3) % 4]);
}

template <int I>
SHA_OP void quads256(Vec& abcd, Vec& efgh, Vec (&m)[4], const std::uint32_t*& k) {
  Vec k0, k1;
  constants(k, k0, k1);
  quad256<2 * I>(abcd, efgh, m, k0);
  quad256<2 * I + 1>(abcd, efgh, m, k1);
}

template <int... I>
SHA_OP void sha256_steps(Vec& abcd, Vec& efgh, Vec (&m)[4], const std::uint32_t*& k,
                         std::integer_sequence<int, I...>) {
  (quads256<I>(abcd, efgh, m, k), ...);
}

}  // namespace

SHA_TARGET void sha1_blocks_arm(Sha1State* state, const std::uint8_t* data, std::uint32_t count) {
  Vec abcd = load(state->chain);
  std::uint32_t e = state->chain[4];
  if (data == nullptr) data = state->block;
  do {
    Vec m[4];
    load_block(state->block, data, m);
    data += 64;
    const Vec abcd_in = abcd;
    const std::uint32_t e_in = e;
    sha1_steps(abcd, e, m, std::make_integer_sequence<int, 20>{});
    abcd += abcd_in;
    e += e_in;
  } while (--count > 0);
  store(state->chain, abcd);
  state->chain[4] = e;
  state->block_len = 0;
}

SHA_TARGET void sha256_blocks_arm(Sha256State* state, const std::uint8_t* data,
                                  std::uint32_t count) {
  Vec abcd = load(state->chain);
  Vec efgh = load(state->chain + 4);
  if (data == nullptr) data = state->block;
  do {
    Vec m[4];
    load_block(state->block, data, m);
    data += 64;
    const Vec abcd_in = abcd;
    const Vec efgh_in = efgh;
    const std::uint32_t* k = sha_detail::SHA256_K;
    sha256_steps(abcd, efgh, m, k, std::make_integer_sequence<int, 8>{});
    abcd += abcd_in;
    efgh += efgh_in;
  } while (--count > 0);
  store(state->chain, abcd);
  store(state->chain + 4, efgh);
  state->block_len = 0;
}

}  // namespace cryptor

#endif
