#include "digest/sha1.h"

#include <cstring>

#include "base/byte_order.h"

namespace {

constexpr std::uint32_t rotl(std::uint32_t x, unsigned n) { return x << n | x >> (32 - n); }

// Hashes the 64 bytes of block into the chain and empties the block; its
// bytes stay as they are.
void sha1_compress(Sha1State* state) {
  std::uint32_t w[80];
  for (unsigned t = 0; t < 16; ++t)
    w[t] = load_u32_be(state->block + 4 * t);
  for (unsigned t = 16; t < 80; ++t)
    w[t] = rotl(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);

  std::uint32_t a = state->chain[0];
  std::uint32_t b = state->chain[1];
  std::uint32_t c = state->chain[2];
  std::uint32_t d = state->chain[3];
  std::uint32_t e = state->chain[4];
  auto step = [&](std::uint32_t f, std::uint32_t k, std::uint32_t wt) {
    const std::uint32_t t = rotl(a, 5) + f + e + k + wt;
    e = d;
    d = c;
    c = rotl(b, 30);
    b = a;
    a = t;
  };
  for (unsigned t = 0; t < 20; ++t)
    step((b & c) | (~b & d), 0x5A827999, w[t]);
  for (unsigned t = 20; t < 40; ++t)
    step(b ^ c ^ d, 0x6ED9EBA1, w[t]);
  for (unsigned t = 40; t < 60; ++t)
    step((b & c) | (b & d) | (c & d), 0x8F1BBCDC, w[t]);
  for (unsigned t = 60; t < 80; ++t)
    step(b ^ c ^ d, 0xCA62C1D6, w[t]);

  state->chain[0] += a;
  state->chain[1] += b;
  state->chain[2] += c;
  state->chain[3] += d;
  state->chain[4] += e;
  state->block_len = 0;
}

// The padding for a message of whole bytes: 0x80, zeros, and the 64-bit bit
// count in the last 8 bytes, over one block or two.
void sha1_pad(Sha1State* state) {
  const auto n = static_cast<std::size_t>(state->block_len);
  state->block[n] = 0x80;
  ++state->block_len;
  if (n <= 55) {
    std::memset(state->block + n + 1, 0, 55 - n);
  } else {
    std::memset(state->block + n + 1, 0, 63 - n);
    sha1_compress(state);
    std::memset(state->block, 0, 56);
  }
  store_u32_be(state->bits_high, state->block + 56);
  store_u32_be(state->bits_low, state->block + 60);
  sha1_compress(state);
}

}  // namespace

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
  const auto n = static_cast<std::uint32_t>(len);
  for (std::uint32_t i = 0; i < n; ++i) {
    if (state->overflowed != 0) return;
    state->block[state->block_len] = data[i];
    ++state->block_len;
    state->bits_low += 8;
    if (state->bits_low == 0) {
      ++state->bits_high;
      if (state->bits_high == 0) state->overflowed = 1;
    }
    // The block that wraps the count is hashed like any other.
    if (state->block_len == 64) sha1_compress(state);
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
