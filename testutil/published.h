// The published ciphers the library's own are measured against: the
// corrected Block TEA (XXTEA) and the TEA cycle as Wheeler and Needham
// published them, on native 32-bit words: the plain C loops the library's
// speed is held to in benchmarks, and the second reading the fuzz targets
// check the library's results against. Written from the papers, not from
// the library.
#pragma once

#include <cstdint>

namespace testutil {

inline constexpr std::uint32_t PUBLISHED_DELTA = 0x9E3779B9;

inline std::uint32_t published_mx(std::uint32_t y, std::uint32_t z, std::uint32_t sum, unsigned p,
                                  unsigned e, const std::uint32_t key[4]) {
  return (((z >> 5 ^ y << 2) + (y >> 3 ^ z << 4)) ^ ((sum ^ y) + (key[(p & 3) ^ e] ^ z)));
}

// published_btea is the corrected Block TEA (1998) in place: n > 1 encrypts
// n words, n < -1 decrypts -n words, other n do nothing.
inline void published_btea(std::uint32_t* v, int n, const std::uint32_t key[4]) {
  std::uint32_t y, z, sum;
  unsigned p, rounds, e;
  if (n > 1) {
    const auto un = static_cast<unsigned>(n);
    rounds = 6 + 52 / un;
    sum = 0;
    z = v[un - 1];
    do {
      sum += PUBLISHED_DELTA;
      e = (sum >> 2) & 3;
      for (p = 0; p < un - 1; p++) {
        y = v[p + 1];
        z = v[p] += published_mx(y, z, sum, p, e, key);
      }
      y = v[0];
      z = v[un - 1] += published_mx(y, z, sum, p, e, key);
    } while (--rounds);
  } else if (n < -1) {
    const auto un = static_cast<unsigned>(-n);
    rounds = 6 + 52 / un;
    sum = rounds * PUBLISHED_DELTA;
    y = v[0];
    do {
      e = (sum >> 2) & 3;
      for (p = un - 1; p > 0; p--) {
        z = v[p - 1];
        y = v[p] -= published_mx(y, z, sum, p, e, key);
      }
      z = v[un - 1];
      y = v[0] -= published_mx(y, z, sum, p, e, key);
      sum -= PUBLISHED_DELTA;
    } while (--rounds);
  }
}

// published_tea_encrypt and published_tea_decrypt are the TEA cycle (1994)
// on the block v[0], v[1], run for Cycles cycles (the published 32, or the
// library's 16).
template <std::uint32_t Cycles>
void published_tea_encrypt(std::uint32_t* v, const std::uint32_t* k) {
  std::uint32_t v0 = v[0], v1 = v[1], sum = 0, i;
  std::uint32_t k0 = k[0], k1 = k[1], k2 = k[2], k3 = k[3];
  for (i = 0; i < Cycles; i++) {
    sum += PUBLISHED_DELTA;
    v0 += ((v1 << 4) + k0) ^ (v1 + sum) ^ ((v1 >> 5) + k1);
    v1 += ((v0 << 4) + k2) ^ (v0 + sum) ^ ((v0 >> 5) + k3);
  }
  v[0] = v0;
  v[1] = v1;
}

template <std::uint32_t Cycles>
void published_tea_decrypt(std::uint32_t* v, const std::uint32_t* k) {
  std::uint32_t v0 = v[0], v1 = v[1], sum = PUBLISHED_DELTA * Cycles, i;
  std::uint32_t k0 = k[0], k1 = k[1], k2 = k[2], k3 = k[3];
  for (i = 0; i < Cycles; i++) {
    v1 -= ((v0 << 4) + k2) ^ (v0 + sum) ^ ((v0 >> 5) + k3);
    v0 -= ((v1 << 4) + k0) ^ (v1 + sum) ^ ((v1 >> 5) + k1);
    sum -= PUBLISHED_DELTA;
  }
  v[0] = v0;
  v[1] = v1;
}

}  // namespace testutil
