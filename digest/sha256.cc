#include "digest/sha256.h"

#include <bit>
#include <cstring>

#include "base/byte_order.h"
#include "digest/block_runs.h"
#include "digest/cpu_features.h"
#include "digest/sha_compress.h"

namespace cryptor {

namespace {

// word returns schedule word W[t]. The schedule is kept as a rolling window
// of 16 words, W[t] overwriting W[t - 16] as it is formed: the same words as
// the 64-word array of FIPS 180-4, in a quarter of the stack. word and step
// are always inlined, as eight is (docs/tuning.md).
[[gnu::always_inline]] inline std::uint32_t word(std::uint32_t (&w)[16], unsigned t) {
  if (t >= 16) {
    const std::uint32_t w15 = w[(t - 15) % 16];
    const std::uint32_t w2 = w[(t - 2) % 16];
    const std::uint32_t s0 = std::rotr(w15, 7) ^ std::rotr(w15, 18) ^ w15 >> 3;
    const std::uint32_t s1 = std::rotr(w2, 17) ^ std::rotr(w2, 19) ^ w2 >> 10;
    w[t % 16] += s1 + w[(t - 7) % 16] + s0;
  }
  return w[t % 16];
}

// step runs step t with a to h in their places for that step: the caller
// rotates the names instead of moving the words, so only d and h change.
// Maj is written (a & b) | (c & (a | b)) and Ch g ^ (e & (f ^ g)).
[[gnu::always_inline]] inline void step(std::uint32_t a, std::uint32_t b, std::uint32_t& d,
                                        std::uint32_t e, std::uint32_t f, std::uint32_t g,
                                        std::uint32_t& h, std::uint32_t& bc, std::uint32_t (&w)[16],
                                        unsigned t) {
  const std::uint32_t sum1 = std::rotr(e ^ std::rotr(e ^ std::rotr(e, 14), 5), 6);
  const std::uint32_t ch = g ^ (e & (f ^ g));
  const std::uint32_t t1 = h + sum1 + ch + sha_detail::SHA256_K[t] + word(w, t);
  const std::uint32_t sum0 = std::rotr(a ^ std::rotr(a ^ std::rotr(a, 9), 11), 2);
  const std::uint32_t ab = a ^ b;
  const std::uint32_t maj = b ^ (ab & bc);
  bc = ab;
  d += t1;
  h = t1 + sum0 + maj;
}

// eight runs steps t to t + 7, after which the words are back in their
// places. It is always inlined so that t is a constant in every step
// (docs/tuning.md).
[[gnu::always_inline]] inline void eight(std::uint32_t (&v)[8], std::uint32_t& bc,
                                         std::uint32_t (&w)[16], unsigned t) {
  step(v[0], v[1], v[3], v[4], v[5], v[6], v[7], bc, w, t);
  step(v[7], v[0], v[2], v[3], v[4], v[5], v[6], bc, w, t + 1);
  step(v[6], v[7], v[1], v[2], v[3], v[4], v[5], bc, w, t + 2);
  step(v[5], v[6], v[0], v[1], v[2], v[3], v[4], bc, w, t + 3);
  step(v[4], v[5], v[7], v[0], v[1], v[2], v[3], bc, w, t + 4);
  step(v[3], v[4], v[6], v[7], v[0], v[1], v[2], bc, w, t + 5);
  step(v[2], v[3], v[5], v[6], v[7], v[0], v[1], bc, w, t + 6);
  step(v[1], v[2], v[4], v[5], v[6], v[7], v[0], bc, w, t + 7);
}

// Hashes the 64 bytes of block into the chain and empties the block; its
// bytes stay as they are. gcc builds this file without its first scheduling
// pass (digest/CMakeLists.txt, docs/tuning.md).
[[gnu::always_inline]] inline void sha256_compress(Sha256State* state) {
  std::uint32_t w[16];
  // Four words an iteration: gcc keeps a loop of 16 at -O2, and its count and
  // branch cost more than the loads.
  for (unsigned t = 0; t < 16; t += 4) {
    w[t] = load_u32_be(state->block + 4 * t);
    w[t + 1] = load_u32_be(state->block + 4 * t + 4);
    w[t + 2] = load_u32_be(state->block + 4 * t + 8);
    w[t + 3] = load_u32_be(state->block + 4 * t + 12);
  }
  std::uint32_t v[8];
  std::memcpy(v, state->chain, sizeof v);
  std::uint32_t bc = v[1] ^ v[2];
  eight(v, bc, w, 0);
  eight(v, bc, w, 8);
  eight(v, bc, w, 16);
  eight(v, bc, w, 24);
  eight(v, bc, w, 32);
  eight(v, bc, w, 40);
  eight(v, bc, w, 48);
  eight(v, bc, w, 56);
  for (unsigned i = 0; i < 8; ++i)
    state->chain[i] += v[i];
  state->block_len = 0;
}

}  // namespace

// The block function is inlined into one loop over the run, so that what
// a call costs beyond its steps (the stack protector's check among it) is
// paid once a run, not once a block.
void sha256_blocks(Sha256State* state, const std::uint8_t* data, std::uint32_t count) {
  do {
    sha_detail::next_block(state->block, data);
    sha256_compress(state);
  } while (--count > 0);
}

Sha256Blocks sha256_blocks_for(std::uint32_t cpu_bits) {
#if defined(__arm__) || defined(__aarch64__)
  if ((cpu_bits & CPU_SHA2) != 0) return sha256_blocks_arm;
#elif defined(__x86_64__) || defined(__i386__)
  if ((cpu_bits & CPU_SHA2) != 0) return sha256_blocks_x86;
#endif
  static_cast<void>(cpu_bits);
  return sha256_blocks;
}

namespace {

void absorb(Sha256State* state, const std::uint8_t* data, std::uint32_t n) {
  absorb_runs(state, data, n, sha256_blocks_for(cpu_features()));
}

}  // namespace

void sha256_init(Sha256State* state) {
  state->chain[0] = 0x6A09E667;
  state->chain[1] = 0xBB67AE85;
  state->chain[2] = 0x3C6EF372;
  state->chain[3] = 0xA54FF53A;
  state->chain[4] = 0x510E527F;
  state->chain[5] = 0x9B05688C;
  state->chain[6] = 0x1F83D9AB;
  state->chain[7] = 0x5BE0CD19;
  state->bits_low = 0;
  state->bits_high = 0;
  state->block_len = 0;
  state->finished = 0;
  state->overflowed = 0;
}

void sha256_update(Sha256State* state, const std::uint8_t* data, std::int32_t len) {
  if (len <= 0) return;
  auto left = static_cast<std::uint32_t>(len);
  // The bytes go in runs that end at the byte whose 8 bits carry out of
  // bits_low, if one comes: bits_high counts that byte, and when it wraps
  // too, that byte is the last taken and its block is not hashed.
  while (left > 0 && state->overflowed == 0) {
    const std::uint64_t to_carry = ((std::uint64_t{1} << 32) - state->bits_low + 7) / 8;
    if (to_carry > left) {
      absorb(state, data, left);
      state->bits_low += 8 * left;
      return;
    }
    const auto take = static_cast<std::uint32_t>(to_carry);
    state->bits_low += 8 * take;
    ++state->bits_high;
    if (state->bits_high != 0) {
      absorb(state, data, take);
    } else {
      // block_len is below 64 after the others, so the last byte fits; it
      // may leave block full, and the block stays unhashed.
      absorb(state, data, take - 1);
      state->block[state->block_len] = data[take - 1];
      ++state->block_len;
      state->overflowed = 1;
    }
    data += take;
    left -= take;
  }
}

void sha256_final(Sha256State* state, std::uint8_t out[32]) {
  if (state->finished == 0 && state->overflowed == 0) {
    const Sha256Blocks hash = sha256_blocks_for(cpu_features());
    const auto n = static_cast<std::size_t>(state->block_len);
    state->block[n] = 0x80;
    ++state->block_len;
    if (n >= 56) {
      std::memset(state->block + n + 1, 0, 63 - n);
      hash(state, nullptr, 1);
    }
    const auto from = static_cast<std::size_t>(state->block_len);
    std::memset(state->block + from, 0, 56 - from);
    store_u32_be(state->bits_high, state->block + 56);
    store_u32_be(state->bits_low, state->block + 60);
    hash(state, nullptr, 1);
    std::memset(state->block, 0, sizeof state->block);
    state->bits_low = 0;
    state->bits_high = 0;
    state->finished = 1;
  }
  for (unsigned i = 0; i < 8; ++i)
    store_u32_be(state->chain[i], out + 4 * i);
}

}  // namespace cryptor
