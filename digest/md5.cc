#include "digest/md5.h"

#include <cstring>

#include "base/byte_order.h"

namespace {

constexpr std::uint32_t rotl(std::uint32_t x, unsigned n) { return x << n | x >> (32 - n); }

// One step of each round of RFC 1321: a = b + ((a + fn(b, c, d) + word + add)
// <<< n). The four functions are written in forms that take one operation
// fewer than the RFC's: F's (b & c) | (~b & d) is d ^ (b & (c ^ d)), and G's
// (b & d) | (c & ~d) is c ^ (d & (b ^ c)).
//
// The steps are written out with constant words, adds and rotates, as in the
// RFC, so that both compilers keep a to d in registers and rotate by
// immediates: a rolled loop over tables took about three times the
// instructions.
inline void step_f(std::uint32_t& a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
                   std::uint32_t word, std::uint32_t add, unsigned n) {
  a = b + rotl(a + (d ^ (b & (c ^ d))) + word + add, n);
}

inline void step_g(std::uint32_t& a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
                   std::uint32_t word, std::uint32_t add, unsigned n) {
  a = b + rotl(a + (c ^ (d & (b ^ c))) + word + add, n);
}

inline void step_h(std::uint32_t& a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
                   std::uint32_t word, std::uint32_t add, unsigned n) {
  a = b + rotl(a + (b ^ c ^ d) + word + add, n);
}

inline void step_i(std::uint32_t& a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
                   std::uint32_t word, std::uint32_t add, unsigned n) {
  a = b + rotl(a + (c ^ (b | ~d)) + word + add, n);
}

// Adds n to the 64-bit byte count.
void add_count(Md5State* state, std::uint32_t n) {
  state->count_low += n;
  if (state->count_low < n) ++state->count_high;
}

// Hashes len bytes, a whole number of blocks, into the chain. The adds are
// RFC 1321's T[1..64], the integer part of 2^32 * |sin(k)|; the words are read
// straight from data, one load each.
void md5_compress(const std::uint8_t* data, std::uint32_t len, Md5State* state) {
  add_count(state, len);
  std::uint32_t a = state->chain[0];
  std::uint32_t b = state->chain[1];
  std::uint32_t c = state->chain[2];
  std::uint32_t d = state->chain[3];
  for (std::uint32_t off = 0; off < len; off += 64) {
    const std::uint8_t* p = data + off;
    const auto m = [p](unsigned k) { return load_u32_le(p + 4 * k); };
    const std::uint32_t a0 = a, b0 = b, c0 = c, d0 = d;

    step_f(a, b, c, d, m(0), 0xd76aa478, 7);
    step_f(d, a, b, c, m(1), 0xe8c7b756, 12);
    step_f(c, d, a, b, m(2), 0x242070db, 17);
    step_f(b, c, d, a, m(3), 0xc1bdceee, 22);
    step_f(a, b, c, d, m(4), 0xf57c0faf, 7);
    step_f(d, a, b, c, m(5), 0x4787c62a, 12);
    step_f(c, d, a, b, m(6), 0xa8304613, 17);
    step_f(b, c, d, a, m(7), 0xfd469501, 22);
    step_f(a, b, c, d, m(8), 0x698098d8, 7);
    step_f(d, a, b, c, m(9), 0x8b44f7af, 12);
    step_f(c, d, a, b, m(10), 0xffff5bb1, 17);
    step_f(b, c, d, a, m(11), 0x895cd7be, 22);
    step_f(a, b, c, d, m(12), 0x6b901122, 7);
    step_f(d, a, b, c, m(13), 0xfd987193, 12);
    step_f(c, d, a, b, m(14), 0xa679438e, 17);
    step_f(b, c, d, a, m(15), 0x49b40821, 22);

    step_g(a, b, c, d, m(1), 0xf61e2562, 5);
    step_g(d, a, b, c, m(6), 0xc040b340, 9);
    step_g(c, d, a, b, m(11), 0x265e5a51, 14);
    step_g(b, c, d, a, m(0), 0xe9b6c7aa, 20);
    step_g(a, b, c, d, m(5), 0xd62f105d, 5);
    step_g(d, a, b, c, m(10), 0x02441453, 9);
    step_g(c, d, a, b, m(15), 0xd8a1e681, 14);
    step_g(b, c, d, a, m(4), 0xe7d3fbc8, 20);
    step_g(a, b, c, d, m(9), 0x21e1cde6, 5);
    step_g(d, a, b, c, m(14), 0xc33707d6, 9);
    step_g(c, d, a, b, m(3), 0xf4d50d87, 14);
    step_g(b, c, d, a, m(8), 0x455a14ed, 20);
    step_g(a, b, c, d, m(13), 0xa9e3e905, 5);
    step_g(d, a, b, c, m(2), 0xfcefa3f8, 9);
    step_g(c, d, a, b, m(7), 0x676f02d9, 14);
    step_g(b, c, d, a, m(12), 0x8d2a4c8a, 20);

    step_h(a, b, c, d, m(5), 0xfffa3942, 4);
    step_h(d, a, b, c, m(8), 0x8771f681, 11);
    step_h(c, d, a, b, m(11), 0x6d9d6122, 16);
    step_h(b, c, d, a, m(14), 0xfde5380c, 23);
    step_h(a, b, c, d, m(1), 0xa4beea44, 4);
    step_h(d, a, b, c, m(4), 0x4bdecfa9, 11);
    step_h(c, d, a, b, m(7), 0xf6bb4b60, 16);
    step_h(b, c, d, a, m(10), 0xbebfbc70, 23);
    step_h(a, b, c, d, m(13), 0x289b7ec6, 4);
    step_h(d, a, b, c, m(0), 0xeaa127fa, 11);
    step_h(c, d, a, b, m(3), 0xd4ef3085, 16);
    step_h(b, c, d, a, m(6), 0x04881d05, 23);
    step_h(a, b, c, d, m(9), 0xd9d4d039, 4);
    step_h(d, a, b, c, m(12), 0xe6db99e5, 11);
    step_h(c, d, a, b, m(15), 0x1fa27cf8, 16);
    step_h(b, c, d, a, m(2), 0xc4ac5665, 23);

    step_i(a, b, c, d, m(0), 0xf4292244, 6);
    step_i(d, a, b, c, m(7), 0x432aff97, 10);
    step_i(c, d, a, b, m(14), 0xab9423a7, 15);
    step_i(b, c, d, a, m(5), 0xfc93a039, 21);
    step_i(a, b, c, d, m(12), 0x655b59c3, 6);
    step_i(d, a, b, c, m(3), 0x8f0ccc92, 10);
    step_i(c, d, a, b, m(10), 0xffeff47d, 15);
    step_i(b, c, d, a, m(1), 0x85845dd1, 21);
    step_i(a, b, c, d, m(8), 0x6fa87e4f, 6);
    step_i(d, a, b, c, m(15), 0xfe2ce6e0, 10);
    step_i(c, d, a, b, m(6), 0xa3014314, 15);
    step_i(b, c, d, a, m(13), 0x4e0811a1, 21);
    step_i(a, b, c, d, m(4), 0xf7537e82, 6);
    step_i(d, a, b, c, m(11), 0xbd3af235, 10);
    step_i(c, d, a, b, m(2), 0x2ad7d2bb, 15);
    step_i(b, c, d, a, m(9), 0xeb86d391, 21);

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
