// CRC-32 by carry-less multiplication on x86: the input is folded 64 bytes
// (PCLMULQDQ) or 256 bytes (VPCLMULQDQ on 512-bit registers) at a time into
// 128-bit lanes, the lanes into one, and that one reduced to the 32-bit
// register by Barrett reduction, as in Intel's white paper "Fast CRC
// Computation for Generic Polynomials Using PCLMULQDQ Instruction". An input
// of under 16 bytes is left to the table. The functions are compiled for their
// extensions by target attributes, so the rest of the build keeps the
// baseline ISA; the caller runs them only where the CPU has the extension.
#include "digest/crc32_internal.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include <cstddef>

namespace cryptor {

namespace {

// In the reflected domain a constant k(n) is x^n mod P, bit-reversed over 32
// bits and shifted left by one for the product's extra bit. A fold over d
// bits multiplies the lane's first 8 bytes by k(d + 32) and its last 8 by
// k(d - 32).
constexpr long long K_2080 = 0x11542778a, K_2016 = 0x1322d1430;  // 4 x 512 bits
constexpr long long K_544 = 0x154442bd4, K_480 = 0x1c6e41596;  // 512 bits
constexpr long long K_416 = 0x3db1ecdc, K_352 = 0x174359406;  // 384 bits
constexpr long long K_288 = 0xf1da05aa, K_224 = 0x15a546366;  // 256 bits
constexpr long long K_160 = 0x1751997d0, K_96 = 0xccaa009e;  // 128 bits
constexpr long long K_64 = 0x163cd6124;
// P reflected over 33 bits, and floor(x^64 / P) reflected.
constexpr long long P_REFLECTED = 0x1db710641, MU = 0x1f7011641;

#define CLMUL_TARGET [[gnu::target("pclmul,ssse3,sse4.1")]]
#define AVX512_TARGET [[gnu::target("pclmul,ssse3,sse4.1,avx512f,avx512vl,vpclmulqdq")]]

CLMUL_TARGET inline __m128i load16(const std::uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// pinned returns x, which the compiler then can neither see through nor
// take apart: clang otherwise splits a fold's constants into two registers
// and adds next before the second product, where gcc adds the two products
// first; on Zen 3 clang's loop took 18 cycles a 64 bytes to gcc's 16
// (docs/tuning.md).
CLMUL_TARGET inline __m128i pinned(__m128i x) {
  asm("" : "+x"(x));
  return x;
}

// fold16 moves x over the distance of its constants k and adds it to next.
CLMUL_TARGET inline __m128i fold16(__m128i x, __m128i k, __m128i next) {
  const __m128i products =
      _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11));
  return _mm_xor_si128(pinned(products), next);
}

// reduce returns the register that the 16 bytes of x leave when fed into a
// zero register.
CLMUL_TARGET inline std::uint32_t reduce(__m128i x) {
  const __m128i low32 = _mm_set_epi32(0, 0, 0, -1);
  const __m128i k = _mm_set_epi64x(K_96, K_64);
  // 128 to 96 bits, then 96 to 64.
  x = _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x10), _mm_srli_si128(x, 8));
  x = _mm_xor_si128(_mm_srli_si128(x, 4), _mm_clmulepi64_si128(_mm_and_si128(x, low32), k, 0x00));
  const __m128i barrett = _mm_set_epi64x(MU, P_REFLECTED);
  __m128i t = _mm_and_si128(_mm_clmulepi64_si128(_mm_and_si128(x, low32), barrett, 0x10), low32);
  t = _mm_clmulepi64_si128(t, barrett, 0x00);
  return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(_mm_xor_si128(x, t), 4)));
}

// SHIFTS[16 + i] is i and the rest have their top bit set: 16 bytes read
// from SHIFTS + 16 - s shuffle a register s bytes up (zeros in), read from
// SHIFTS + 16 + s, s bytes down, and the first marks the low 16 - s lanes.
constexpr std::uint8_t SHIFTS[48] = {
    0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80,
    0,    1,    2,    3,    4,    5,    6,    7,    8,    9,    10,   11,   12,   13,   14,   15,
    0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80};

// finish folds the n bytes at p onto x, which holds the 16 bytes just before
// p, and returns the register. The last r = n mod 16 bytes: the stream is
// then x's first r bytes (a block of 16 - r leading zeros, which add
// nothing) followed by x's other bytes and the r, read as the input's last
// 16 bytes; the first is folded onto the second.
CLMUL_TARGET inline std::uint32_t finish(__m128i x, const std::uint8_t* p, std::size_t n) {
  const __m128i k128 = _mm_set_epi64x(K_96, K_160);
  for (; n >= 16; p += 16, n -= 16)
    x = fold16(x, k128, load16(p));
  if (n != 0) {
    const __m128i up = load16(SHIFTS + n);  // up by 16 - n
    const __m128i down = load16(SHIFTS + 16 + n);
    const __m128i head = _mm_shuffle_epi8(x, up);
    const __m128i rest = _mm_blendv_epi8(load16(p + n - 16), _mm_shuffle_epi8(x, down), up);
    x = fold16(head, k128, rest);
  }
  return reduce(x);
}

// The register enters as the first block's first 4 bytes.
CLMUL_TARGET inline __m128i first_block(std::uint32_t reg, const std::uint8_t* p) {
  return _mm_xor_si128(load16(p), _mm_cvtsi32_si128(static_cast<int>(reg)));
}

AVX512_TARGET inline __m512i load64(const std::uint8_t* p) { return _mm512_loadu_si512(p); }

// fold64 is fold16 on each of the four lanes; 0x96 is the three-way exclusive
// or.
AVX512_TARGET inline __m512i fold64(__m512i x, __m512i k, __m512i next) {
  return _mm512_ternarylogic_epi64(_mm512_clmulepi64_epi128(x, k, 0x00),
                                   _mm512_clmulepi64_epi128(x, k, 0x11), next, 0x96);
}

// lane returns 128-bit lane i of x. (The masked form: gcc 12 warns that the
// plain one reads an uninitialised value.)
template <int i>
AVX512_TARGET inline __m128i lane(__m512i x) {
  return _mm512_mask_extracti32x4_epi32(_mm_setzero_si128(), 0xF, x, i);
}

}  // namespace

CLMUL_TARGET std::uint32_t crc32_update_pclmul(std::uint32_t crc, const std::uint8_t* data,
                                               std::int32_t len, const Crc32Table* table) {
  if (data == nullptr || len <= 0) return crc;
  auto n = static_cast<std::size_t>(len);
  if (n < 16) return crc32_update_table(crc, data, len, table);
  const std::uint8_t* p = data;
  if (n < 64) return ~finish(first_block(~crc, p), p + 16, n - 16);
  __m128i x0 = first_block(~crc, p);
  __m128i x1 = load16(p + 16), x2 = load16(p + 32), x3 = load16(p + 48);
  p += 64;
  n -= 64;
  const __m128i k512 = pinned(_mm_set_epi64x(K_480, K_544));
  for (; n >= 64; p += 64, n -= 64) {
    x0 = fold16(x0, k512, load16(p));
    x1 = fold16(x1, k512, load16(p + 16));
    x2 = fold16(x2, k512, load16(p + 32));
    x3 = fold16(x3, k512, load16(p + 48));
  }
  const __m128i k128 = _mm_set_epi64x(K_96, K_160);
  x1 = fold16(x0, k128, x1);
  x2 = fold16(x1, k128, x2);
  x3 = fold16(x2, k128, x3);
  return ~finish(x3, p, n);
}

AVX512_TARGET std::uint32_t crc32_update_vpclmul(std::uint32_t crc, const std::uint8_t* data,
                                                 std::int32_t len, const Crc32Table* table) {
  if (data == nullptr || len <= 0) return crc;
  auto n = static_cast<std::size_t>(len);
  if (n < 256) return crc32_update_pclmul(crc, data, len, table);
  const std::uint8_t* p = data;
  // The register enters as the first block's first 4 bytes.
  __m512i x0 = _mm512_xor_si512(load64(p),
                                _mm512_zextsi128_si512(_mm_cvtsi32_si128(static_cast<int>(~crc))));
  __m512i x1 = load64(p + 64), x2 = load64(p + 128), x3 = load64(p + 192);
  p += 256;
  n -= 256;
  const __m512i k2048 =
      _mm512_set_epi64(K_2016, K_2080, K_2016, K_2080, K_2016, K_2080, K_2016, K_2080);
  for (; n >= 256; p += 256, n -= 256) {
    x0 = fold64(x0, k2048, load64(p));
    x1 = fold64(x1, k2048, load64(p + 64));
    x2 = fold64(x2, k2048, load64(p + 128));
    x3 = fold64(x3, k2048, load64(p + 192));
  }
  const __m512i k512 = _mm512_set_epi64(K_480, K_544, K_480, K_544, K_480, K_544, K_480, K_544);
  x1 = fold64(x0, k512, x1);
  x2 = fold64(x1, k512, x2);
  x3 = fold64(x2, k512, x3);
  for (; n >= 64; p += 64, n -= 64)
    x3 = fold64(x3, k512, load64(p));
  // The four lanes into the last one: over 384, 256 and 128 bits.
  const __m512i k_lanes = _mm512_set_epi64(0, 0, K_96, K_160, K_224, K_288, K_352, K_416);
  const __m512i y = _mm512_xor_si512(_mm512_clmulepi64_epi128(x3, k_lanes, 0x00),
                                     _mm512_clmulepi64_epi128(x3, k_lanes, 0x11));
  __m128i x = _mm_ternarylogic_epi64(lane<0>(y), lane<1>(y), lane<2>(y), 0x96);
  x = _mm_xor_si128(x, lane<3>(x3));
  return ~finish(x, p, n);
}

}  // namespace cryptor

#endif
