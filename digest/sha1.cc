#include "digest/sha1.h"

#include <bit>
#include <cstring>

#include "base/byte_order.h"
#include "digest/block_runs.h"
#include "digest/cpu_features.h"
#include "digest/sha_compress.h"

namespace cryptor {

namespace {

// The step functions of FIPS 180-4 with the constant of their group of 20.
// Ch is written d ^ (b & (c ^ d)) and Maj (b & c) | (d & (b | c)), one
// operation fewer each than the standard's forms.
struct Ch {
  static constexpr std::uint32_t K = 0x5A827999;
  static std::uint32_t f(std::uint32_t b, std::uint32_t c, std::uint32_t d) {
    return d ^ (b & (c ^ d));
  }
};
struct Parity1 {
  static constexpr std::uint32_t K = 0x6ED9EBA1;
  static std::uint32_t f(std::uint32_t b, std::uint32_t c, std::uint32_t d) { return b ^ c ^ d; }
};
struct Maj {
  static constexpr std::uint32_t K = 0x8F1BBCDC;
  static std::uint32_t f(std::uint32_t b, std::uint32_t c, std::uint32_t d) {
    return (b & c) | (d & (b | c));
  }
};
struct Parity2 {
  static constexpr std::uint32_t K = 0xCA62C1D6;
  static std::uint32_t f(std::uint32_t b, std::uint32_t c, std::uint32_t d) { return b ^ c ^ d; }
};

// word returns schedule word W[t]. The schedule is kept as a rolling window
// of 16 words, W[t] overwriting W[t - 16] as it is formed: the same words as
// the 80-word array of FIPS 180-4, but gcc vectorised the full array into
// loads that straddle the stores just made (store-forwarding stalls, about
// 1.4 times slower), and the window fits where the array spilled.
inline std::uint32_t word(std::uint32_t (&w)[16], unsigned t) {
  if (t >= 16)
    w[t % 16] = std::rotl(w[(t - 3) % 16] ^ w[(t - 8) % 16] ^ w[(t - 14) % 16] ^ w[t % 16], 1);
  return w[t % 16];
}

// step runs step t with a to e in their places for that step; the caller
// rotates the names instead of moving the words.
template <class Fn>
inline void step(std::uint32_t a, std::uint32_t& b, std::uint32_t c, std::uint32_t d,
                 std::uint32_t& e, std::uint32_t (&w)[16], unsigned t) {
  e += std::rotl(a, 5) + Fn::f(b, c, d) + Fn::K + word(w, t);
  b = std::rotl(b, 30);
}

// five runs steps t to t + 4, after which the words are back in their
// places. It is always inlined so that t is a constant in every step: gcc
// declined to inline it 16 times otherwise, and 32-bit ARM then took 39.6
// instructions a byte instead of 21.3.
template <class Fn>
[[gnu::always_inline]] inline void five(std::uint32_t (&v)[5], std::uint32_t (&w)[16], unsigned t) {
  step<Fn>(v[0], v[1], v[2], v[3], v[4], w, t);
  step<Fn>(v[4], v[0], v[1], v[2], v[3], w, t + 1);
  step<Fn>(v[3], v[4], v[0], v[1], v[2], w, t + 2);
  step<Fn>(v[2], v[3], v[4], v[0], v[1], w, t + 3);
  step<Fn>(v[1], v[2], v[3], v[4], v[0], w, t + 4);
}

// Hashes the 64 bytes of block into the chain and empties the block; its
// bytes stay as they are.
[[gnu::always_inline]] inline void sha1_compress(Sha1State* state) {
  std::uint32_t w[16];
  for (unsigned t = 0; t < 16; ++t)
    w[t] = load_u32_be(state->block + 4 * t);
  std::uint32_t v[5];
  std::memcpy(v, state->chain, sizeof v);
  five<Ch>(v, w, 0);
  five<Ch>(v, w, 5);
  five<Ch>(v, w, 10);
  five<Ch>(v, w, 15);
  five<Parity1>(v, w, 20);
  five<Parity1>(v, w, 25);
  five<Parity1>(v, w, 30);
  five<Parity1>(v, w, 35);
  five<Maj>(v, w, 40);
  five<Maj>(v, w, 45);
  five<Maj>(v, w, 50);
  five<Maj>(v, w, 55);
  five<Parity2>(v, w, 60);
  five<Parity2>(v, w, 65);
  five<Parity2>(v, w, 70);
  five<Parity2>(v, w, 75);
  for (unsigned i = 0; i < 5; ++i)
    state->chain[i] += v[i];
  state->block_len = 0;
}

// The padding for a message of whole bytes: 0x80, zeros, and the 64-bit bit
// count in the last 8 bytes, over one block or two.
void sha1_pad(Sha1State* state) {
  const Sha1Blocks hash = sha1_blocks_for(cpu_features());
  const auto n = static_cast<std::size_t>(state->block_len);
  state->block[n] = 0x80;
  ++state->block_len;
  if (n <= 55) {
    std::memset(state->block + n + 1, 0, 55 - n);
  } else {
    std::memset(state->block + n + 1, 0, 63 - n);
    hash(state, nullptr, 1);
    std::memset(state->block, 0, 56);
  }
  store_u32_be(state->bits_high, state->block + 56);
  store_u32_be(state->bits_low, state->block + 60);
  hash(state, nullptr, 1);
}

void absorb(Sha1State* state, const std::uint8_t* data, std::uint32_t n) {
  absorb_runs(state, data, n, sha1_blocks_for(cpu_features()));
}

}  // namespace

// The block function is inlined into one loop over the run, so that what
// a call costs beyond its steps (the stack protector's check among it) is
// paid once a run, not once a block.
void sha1_blocks(Sha1State* state, const std::uint8_t* data, std::uint32_t count) {
  do {
    sha_detail::next_block(state->block, data);
    sha1_compress(state);
  } while (--count > 0);
}

Sha1Blocks sha1_blocks_for(std::uint32_t cpu_bits) {
#if defined(__arm__) || defined(__aarch64__)
  if ((cpu_bits & CPU_SHA1) != 0) return sha1_blocks_arm;
#elif defined(__x86_64__) || defined(__i386__)
  if ((cpu_bits & CPU_SHA1) != 0) return sha1_blocks_x86;
#endif
  static_cast<void>(cpu_bits);
  return sha1_blocks;
}

void sha1_init(Sha1State* state) {
  state->chain[0] = 0x67452301;
  state->chain[1] = 0xEFCDAB89;
  state->chain[2] = 0x98BADCFE;
  state->chain[3] = 0x10325476;
  state->chain[4] = 0xC3D2E1F0;
  state->bits_low = 0;
  state->bits_high = 0;
  state->block_len = 0;
  state->finished = 0;
  state->overflowed = 0;
}

void sha1_update(Sha1State* state, const std::uint8_t* data, std::int32_t len) {
  if (len <= 0) return;
  auto left = static_cast<std::uint32_t>(len);
  // The bytes go in runs that end at the byte which brings bits_low back to
  // 0, if one comes: bits_high counts that byte, and when it wraps too, that
  // byte is the last taken. Only from a multiple of 8 does bits_low reach 0.
  while (left > 0 && state->overflowed == 0) {
    std::uint32_t take = left;
    bool wraps = false;
    if (state->bits_low % 8 == 0) {
      const std::uint64_t to_zero = ((std::uint64_t{1} << 32) - state->bits_low) / 8;
      if (to_zero <= take) {
        take = static_cast<std::uint32_t>(to_zero);
        wraps = true;
      }
    }
    absorb(state, data, take);
    state->bits_low += 8 * take;
    if (wraps) {
      ++state->bits_high;
      if (state->bits_high == 0) state->overflowed = 1;
    }
    data += take;
    left -= take;
  }
}

void sha1_final(Sha1State* state, std::uint8_t out[20]) {
  if (state->finished == 0) {
    sha1_pad(state);
    std::memset(state->block, 0, sizeof state->block);
    state->bits_low = 0;
    state->bits_high = 0;
    state->finished = 1;
  }
  for (unsigned i = 0; i < 5; ++i)
    store_u32_be(state->chain[i], out + 4 * i);
}

void sha1_digest(const std::uint8_t* data, std::int32_t len, std::uint8_t out[20]) {
  Sha1State state;
  sha1_init(&state);
  sha1_update(&state, data, len);
  sha1_final(&state, out);
}

}  // namespace cryptor
