// MD5 message digest (RFC 1321): streaming over a caller-owned context and in
// one call. Message words and the digest are little-endian, as the RFC says.
//
// A context goes md5_init, any number of md5_update, then md5_final. After
// md5_final it holds no message: md5_init it again before hashing another.
//
// The four operations are constexpr: the same code hashes in constant
// expressions, which is how the build derives the cipher key of the default
// key. At run time the blocks go to md5_compress in md5.cc, which is
// compiled once with the library's flags; in a constant expression the same
// steps run here.
#pragma once

#include "base/cxx20.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "base/byte_order.h"

namespace cryptor {

inline constexpr std::int32_t MD5_BLOCK_LEN = 64;
inline constexpr std::int32_t MD5_DIGEST_LEN = 16;

// Md5State is the streaming context. It points nowhere, so it may live on
// the stack and be copied.
struct Md5State {
  std::uint32_t chain[4];  // A, B, C, D; the digest after md5_final
  std::uint32_t count_low;  // bytes hashed so far, low word
  std::uint32_t count_high;  // bytes hashed so far, high word
  std::uint32_t pending_len;  // 0 to 64 between calls
  std::uint8_t pending[128];  // bytes waiting; md5_final pads here
};

// md5_init starts a new message: the RFC's initial chain, a zero count and
// nothing pending. The bytes of pending are left as they are.
constexpr void md5_init(Md5State* state);

// md5_update appends len bytes at data to the message. A len of zero or less
// adds nothing and data is not read. Up to 64 bytes may stay pending; whole
// blocks are hashed straight from data. data may be at any address.
constexpr void md5_update(Md5State* state, const std::uint8_t* data, std::int32_t len);

// md5_final pads the message, hashes the last one or two blocks and writes
// the 16-byte digest to out. The context is not reset.
constexpr void md5_final(Md5State* state, std::uint8_t out[16]);

// md5_digest writes to out the digest of the len bytes at data, using a
// context of its own; a len of zero or less gives the digest of the empty
// message.
constexpr void md5_digest(const std::uint8_t* data, std::int32_t len, std::uint8_t out[16]);

// md5_compress hashes len bytes at data, a whole number of 64-byte blocks
// (zero included), into the chain and adds len to the byte count. Only the
// operations above call it; it is the run-time path of their blocks.
void md5_compress(const std::uint8_t* data, std::uint32_t len, Md5State* state);

// What follows is the code of the operations above, here because constant
// expressions need it; the contract is what is said above.
namespace md5_detail {

// RFC 1321's T[1..64]: the integer part of 2^32 * |sin(k)|.
inline constexpr std::uint32_t ADD[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

// One step of each round of RFC 1321: a = b + ((a + fn(b, c, d) + word + add)
// <<< n). F's (b & c) | (~b & d) is written d ^ (b & (c ^ d)), one operation
// fewer. The two halves of G's (b & d) | (c & ~d) share no bit, so they are
// added one at a time: c & ~d does not wait for b, the newest word, and only
// one operation stands between b and the sum.
//
// The steps are written out with constant words, adds and rotates, as in the
// RFC, so that both compilers keep a to d in registers and rotate by
// immediates: a rolled loop over tables took about three times the
// instructions.
constexpr void step_f(std::uint32_t& a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
                      std::uint32_t word, std::uint32_t add, int n) {
  a = b + std::rotl(a + (d ^ (b & (c ^ d))) + word + add, n);
}

constexpr void step_g(std::uint32_t& a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
                      std::uint32_t word, std::uint32_t add, int n) {
  a = b + std::rotl(a + (c & ~d) + word + add + (b & d), n);
}

constexpr void step_h(std::uint32_t& a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
                      std::uint32_t word, std::uint32_t add, int n) {
  a = b + std::rotl(a + (b ^ c ^ d) + word + add, n);
}

constexpr void step_i(std::uint32_t& a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
                      std::uint32_t word, std::uint32_t add, int n) {
  a = b + std::rotl(a + (c ^ (b | ~d)) + word + add, n);
}

// Adds n to the 64-bit byte count.
constexpr void add_count(Md5State* state, std::uint32_t n) {
  state->count_low += n;
  if (state->count_low < n) ++state->count_high;
}

// blocks is md5_compress with the adds read from add, which md5_compress
// passes through a volatile (md5.cc says why). The words are read straight
// from data, one load each. Always inlined, so that md5_compress is the one
// loop the benchmarks measure.
[[gnu::always_inline]] constexpr void blocks(const std::uint32_t* add, const std::uint8_t* data,
                                             std::uint32_t len, Md5State* state) {
  add_count(state, len);
  std::uint32_t a = state->chain[0];
  std::uint32_t b = state->chain[1];
  std::uint32_t c = state->chain[2];
  std::uint32_t d = state->chain[3];
  for (std::uint32_t off = 0; off < len; off += 64) {
    const std::uint8_t* p = data + off;
    const auto m = [p](unsigned k) { return load_u32_le(p + 4 * k); };
    const std::uint32_t a0 = a, b0 = b, c0 = c, d0 = d;

    step_f(a, b, c, d, m(0), add[0], 7);
    step_f(d, a, b, c, m(1), add[1], 12);
    step_f(c, d, a, b, m(2), add[2], 17);
    step_f(b, c, d, a, m(3), add[3], 22);
    step_f(a, b, c, d, m(4), add[4], 7);
    step_f(d, a, b, c, m(5), add[5], 12);
    step_f(c, d, a, b, m(6), add[6], 17);
    step_f(b, c, d, a, m(7), add[7], 22);
    step_f(a, b, c, d, m(8), add[8], 7);
    step_f(d, a, b, c, m(9), add[9], 12);
    step_f(c, d, a, b, m(10), add[10], 17);
    step_f(b, c, d, a, m(11), add[11], 22);
    step_f(a, b, c, d, m(12), add[12], 7);
    step_f(d, a, b, c, m(13), add[13], 12);
    step_f(c, d, a, b, m(14), add[14], 17);
    step_f(b, c, d, a, m(15), add[15], 22);

    step_g(a, b, c, d, m(1), add[16], 5);
    step_g(d, a, b, c, m(6), add[17], 9);
    step_g(c, d, a, b, m(11), add[18], 14);
    step_g(b, c, d, a, m(0), add[19], 20);
    step_g(a, b, c, d, m(5), add[20], 5);
    step_g(d, a, b, c, m(10), add[21], 9);
    step_g(c, d, a, b, m(15), add[22], 14);
    step_g(b, c, d, a, m(4), add[23], 20);
    step_g(a, b, c, d, m(9), add[24], 5);
    step_g(d, a, b, c, m(14), add[25], 9);
    step_g(c, d, a, b, m(3), add[26], 14);
    step_g(b, c, d, a, m(8), add[27], 20);
    step_g(a, b, c, d, m(13), add[28], 5);
    step_g(d, a, b, c, m(2), add[29], 9);
    step_g(c, d, a, b, m(7), add[30], 14);
    step_g(b, c, d, a, m(12), add[31], 20);

    step_h(a, b, c, d, m(5), add[32], 4);
    step_h(d, a, b, c, m(8), add[33], 11);
    step_h(c, d, a, b, m(11), add[34], 16);
    step_h(b, c, d, a, m(14), add[35], 23);
    step_h(a, b, c, d, m(1), add[36], 4);
    step_h(d, a, b, c, m(4), add[37], 11);
    step_h(c, d, a, b, m(7), add[38], 16);
    step_h(b, c, d, a, m(10), add[39], 23);
    step_h(a, b, c, d, m(13), add[40], 4);
    step_h(d, a, b, c, m(0), add[41], 11);
    step_h(c, d, a, b, m(3), add[42], 16);
    step_h(b, c, d, a, m(6), add[43], 23);
    step_h(a, b, c, d, m(9), add[44], 4);
    step_h(d, a, b, c, m(12), add[45], 11);
    step_h(c, d, a, b, m(15), add[46], 16);
    step_h(b, c, d, a, m(2), add[47], 23);

    step_i(a, b, c, d, m(0), add[48], 6);
    step_i(d, a, b, c, m(7), add[49], 10);
    step_i(c, d, a, b, m(14), add[50], 15);
    step_i(b, c, d, a, m(5), add[51], 21);
    step_i(a, b, c, d, m(12), add[52], 6);
    step_i(d, a, b, c, m(3), add[53], 10);
    step_i(c, d, a, b, m(10), add[54], 15);
    step_i(b, c, d, a, m(1), add[55], 21);
    step_i(a, b, c, d, m(8), add[56], 6);
    step_i(d, a, b, c, m(15), add[57], 10);
    step_i(c, d, a, b, m(6), add[58], 15);
    step_i(b, c, d, a, m(13), add[59], 21);
    step_i(a, b, c, d, m(4), add[60], 6);
    step_i(d, a, b, c, m(11), add[61], 10);
    step_i(c, d, a, b, m(2), add[62], 15);
    step_i(b, c, d, a, m(9), add[63], 21);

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

// compress hashes whole blocks: through md5_compress at run time, here in a
// constant expression.
constexpr void compress(const std::uint8_t* data, std::uint32_t len, Md5State* state) {
  if (std::is_constant_evaluated()) {
    blocks(ADD, data, len, state);
  } else {
    md5_compress(data, len, state);
  }
}

// copy and zero are std::memcpy and std::memset at run time; a constant
// expression cannot call those.
constexpr void copy(std::uint8_t* to, const std::uint8_t* from, std::uint32_t n) {
  if (std::is_constant_evaluated()) {
    for (std::uint32_t i = 0; i < n; ++i)
      to[i] = from[i];
  } else {
    std::memcpy(to, from, n);
  }
}

constexpr void zero(std::uint8_t* to, std::uint32_t n) {
  if (std::is_constant_evaluated()) {
    for (std::uint32_t i = 0; i < n; ++i)
      to[i] = 0;
  } else {
    std::memset(to, 0, n);
  }
}

}  // namespace md5_detail

constexpr void md5_init(Md5State* state) {
  state->chain[0] = 0x67452301;
  state->chain[1] = 0xefcdab89;
  state->chain[2] = 0x98badcfe;
  state->chain[3] = 0x10325476;
  state->count_low = 0;
  state->count_high = 0;
  state->pending_len = 0;
}

constexpr void md5_update(Md5State* state, const std::uint8_t* data, std::int32_t len) {
  if (len <= 0) return;
  auto left = static_cast<std::uint32_t>(len);
  if (state->pending_len == 0 && left % 64 == 0) {
    md5_detail::compress(data, left, state);
    return;
  }
  if (state->pending_len != 0) {
    const std::uint32_t room = 128 - state->pending_len;
    const std::uint32_t n = left < room ? left : room;
    md5_detail::copy(state->pending + state->pending_len, data, n);
    state->pending_len += n;
    // Exactly 64 waiting bytes stay: they are hashed once more input or the
    // padding arrives behind them.
    if (state->pending_len > 64) {
      const std::uint32_t whole = state->pending_len & ~63u;
      md5_detail::compress(state->pending, whole, state);
      state->pending_len -= whole;
      // Moved down by whole >= 64 bytes, more than the at most 64 that move:
      // the ranges do not overlap.
      md5_detail::copy(state->pending, state->pending + whole, state->pending_len);
    }
    data += n;
    left -= n;
  }
  if (left > 64) {
    const std::uint32_t whole = left & ~63u;
    md5_detail::compress(data, whole, state);
    data += whole;
    left -= whole;
  }
  if (left > 0) {
    // pending is empty here: input is left over from the top-up only when it
    // filled all 128 bytes, and those were all hashed.
    md5_detail::copy(state->pending, data, left);
    state->pending_len = left;
  }
}

constexpr void md5_final(Md5State* state, std::uint8_t out[16]) {
  md5_detail::add_count(state, state->pending_len);
  const std::uint32_t end = state->pending_len <= 55 ? 56 : 120;
  state->pending[state->pending_len] = 0x80;
  md5_detail::zero(state->pending + state->pending_len + 1, end - state->pending_len - 1);
  store_u32_le(state->count_low << 3, state->pending + end);
  store_u32_le(state->count_high << 3 | state->count_low >> 29, state->pending + end + 4);
  md5_detail::compress(state->pending, end + 8, state);
  for (unsigned i = 0; i < 4; ++i)
    store_u32_le(state->chain[i], out + 4 * i);
}

constexpr void md5_digest(const std::uint8_t* data, std::int32_t len, std::uint8_t out[16]) {
  Md5State state;
  md5_init(&state);
  md5_update(&state, data, len);
  md5_final(&state, out);
}

}  // namespace cryptor
