#include "digest/md5.h"

#include <cstring>

#include "base/byte_order.h"

namespace {

// RFC 1321's T[1..64]: the integer part of 2^32 * |sin(k)|.
constexpr std::uint32_t ADD[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

// The message word each step adds: i, (1 + 5i), (5 + 3i), 7i, all mod 16.
constexpr std::uint8_t WORD[64] = {
    0, 1, 2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,  //
    1, 6, 11, 0,  5,  10, 15, 4,  9,  14, 3,  8,  13, 2,  7,  12,  //
    5, 8, 11, 14, 1,  4,  7,  10, 13, 0,  3,  6,  9,  12, 15, 2,  //
    0, 7, 14, 5,  12, 3,  10, 1,  8,  15, 6,  13, 4,  11, 2,  9,
};

// Rotate amounts, four per group; step s uses entry 4 * (s / 16) + s % 4.
constexpr std::uint8_t ROTATE[16] = {7, 12, 17, 22, 5, 9, 14, 20, 4, 11, 16, 23, 6, 10, 15, 21};

constexpr std::uint32_t rotl(std::uint32_t x, unsigned n) { return x << n | x >> (32 - n); }

// Adds n to the 64-bit byte count.
void add_count(Md5State* state, std::uint32_t n) {
  state->count_low += n;
  if (state->count_low < n) ++state->count_high;
}

// Hashes len bytes, a whole number of blocks, into the chain.
void md5_compress(const std::uint8_t* data, std::uint32_t len, Md5State* state) {
  add_count(state, len);
  std::uint32_t a = state->chain[0];
  std::uint32_t b = state->chain[1];
  std::uint32_t c = state->chain[2];
  std::uint32_t d = state->chain[3];
  for (std::uint32_t off = 0; off < len; off += 64) {
    std::uint32_t m[16];
    for (unsigned i = 0; i < 16; ++i)
      m[i] = load_u32_le(data + off + 4 * i);
    const std::uint32_t a0 = a, b0 = b, c0 = c, d0 = d;
    for (unsigned s = 0; s < 64; ++s) {
      std::uint32_t f;
      switch (s / 16) {
        case 0:
          f = (b & c) | (~b & d);
          break;
        case 1:
          f = (b & d) | (c & ~d);
          break;
        case 2:
          f = b ^ c ^ d;
          break;
        default:
          f = c ^ (b | ~d);
          break;
      }
      const std::uint32_t t = rotl(a + f + ADD[s] + m[WORD[s]], ROTATE[4 * (s / 16) + s % 4]);
      a = d;
      d = c;
      c = b;
      b = b + t;
    }
    a += a0;
    b += b0;
    c += c0;
    d += d0;
  }
  state->chain[0] = a;
  state->chain[1] = b;
  state->chain[2] = c;
  state->chain[3] = d;
}

}  // namespace

void md5_init(Md5State* state) {
  state->chain[0] = 0x67452301;
  state->chain[1] = 0xefcdab89;
  state->chain[2] = 0x98badcfe;
  state->chain[3] = 0x10325476;
  state->count_low = 0;
  state->count_high = 0;
  state->pending_len = 0;
}

void md5_update(Md5State* state, const std::uint8_t* data, std::int32_t len) {
  if (len <= 0) return;
  auto left = static_cast<std::uint32_t>(len);
  if (state->pending_len == 0 && left % 64 == 0) {
    md5_compress(data, left, state);
    return;
  }
  if (state->pending_len != 0) {
    const std::uint32_t room = 128 - state->pending_len;
    const std::uint32_t n = left < room ? left : room;
    std::memcpy(state->pending + state->pending_len, data, n);
    state->pending_len += n;
    // Exactly 64 waiting bytes stay: they are hashed once more input or the
    // padding arrives behind them.
    if (state->pending_len > 64) {
      const std::uint32_t whole = state->pending_len & ~63u;
      md5_compress(state->pending, whole, state);
      state->pending_len -= whole;
      std::memmove(state->pending, state->pending + whole, state->pending_len);
    }
    data += n;
    left -= n;
  }
  if (left > 64) {
    const std::uint32_t whole = left & ~63u;
    md5_compress(data, whole, state);
    data += whole;
    left -= whole;
  }
  if (left > 0) {
    // pending is empty here: input is left over from the top-up only when it
    // filled all 128 bytes, and those were all hashed.
    std::memcpy(state->pending, data, left);
    state->pending_len = left;
  }
}

void md5_final(Md5State* state, std::uint8_t out[16]) {
  add_count(state, state->pending_len);
  const std::uint32_t end = state->pending_len <= 55 ? 56 : 120;
  state->pending[state->pending_len] = 0x80;
  std::memset(state->pending + state->pending_len + 1, 0, end - state->pending_len - 1);
  store_u32_le(state->count_low << 3, state->pending + end);
  store_u32_le(state->count_high << 3 | state->count_low >> 29, state->pending + end + 4);
  md5_compress(state->pending, end + 8, state);
  for (unsigned i = 0; i < 4; ++i)
    store_u32_le(state->chain[i], out + 4 * i);
}

void md5_digest(const std::uint8_t* data, std::int32_t len, std::uint8_t out[16]) {
  Md5State state;
  md5_init(&state);
  md5_update(&state, data, len);
  md5_final(&state, out);
}
