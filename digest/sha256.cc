#include "digest/sha256.h"

#include <cstring>

#include "base/byte_order.h"

namespace {

// K0 to K63: the first 32 bits of the fractional parts of the cube roots of
// the first 64 primes.
constexpr std::uint32_t K[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

constexpr std::uint32_t rotr(std::uint32_t x, unsigned n) { return x >> n | x << (32 - n); }

// Hashes the 64 bytes of block into the chain and empties the block; its
// bytes stay as they are.
void sha256_compress(Sha256State* state) {
  std::uint32_t w[64];
  for (unsigned t = 0; t < 16; ++t)
    w[t] = load_u32_be(state->block + 4 * t);
  for (unsigned t = 16; t < 64; ++t) {
    const std::uint32_t s0 = rotr(w[t - 15], 7) ^ rotr(w[t - 15], 18) ^ w[t - 15] >> 3;
    const std::uint32_t s1 = rotr(w[t - 2], 17) ^ rotr(w[t - 2], 19) ^ w[t - 2] >> 10;
    w[t] = s1 + w[t - 7] + s0 + w[t - 16];
  }

  std::uint32_t a = state->chain[0];
  std::uint32_t b = state->chain[1];
  std::uint32_t c = state->chain[2];
  std::uint32_t d = state->chain[3];
  std::uint32_t e = state->chain[4];
  std::uint32_t f = state->chain[5];
  std::uint32_t g = state->chain[6];
  std::uint32_t h = state->chain[7];
  for (unsigned t = 0; t < 64; ++t) {
    const std::uint32_t sum1 = rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25);
    const std::uint32_t ch = (e & f) ^ (~e & g);
    const std::uint32_t t1 = h + sum1 + ch + K[t] + w[t];
    const std::uint32_t sum0 = rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22);
    const std::uint32_t maj = (a & b) ^ (a & c) ^ (b & c);
    const std::uint32_t t2 = sum0 + maj;
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }

  state->chain[0] += a;
  state->chain[1] += b;
  state->chain[2] += c;
  state->chain[3] += d;
  state->chain[4] += e;
  state->chain[5] += f;
  state->chain[6] += g;
  state->chain[7] += h;
  state->block_len = 0;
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
  const auto n = static_cast<std::uint32_t>(len);
  for (std::uint32_t i = 0; i < n; ++i) {
    if (state->overflowed != 0) return;
    state->block[state->block_len] = data[i];
    ++state->block_len;
    const std::uint32_t old = state->bits_low;
    state->bits_low += 8;
    if (state->bits_low < old) {
      ++state->bits_high;
      if (state->bits_high == 0) state->overflowed = 1;
    }
    // The block that wraps the count stays in place, full and unhashed.
    if (state->overflowed == 0 && state->block_len == 64) sha256_compress(state);
  }
}

void sha256_final(Sha256State* state, std::uint8_t out[32]) {
  if (state->finished == 0 && state->overflowed == 0) {
    const auto n = static_cast<std::size_t>(state->block_len);
    state->block[n] = 0x80;
    ++state->block_len;
    if (n >= 56) {
      std::memset(state->block + n + 1, 0, 63 - n);
      sha256_compress(state);
    }
    const auto from = static_cast<std::size_t>(state->block_len);
    std::memset(state->block + from, 0, 56 - from);
    store_u32_be(state->bits_high, state->block + 56);
    store_u32_be(state->bits_low, state->block + 60);
    sha256_compress(state);
    std::memset(state->block, 0, sizeof state->block);
    state->bits_low = 0;
    state->bits_high = 0;
    state->finished = 1;
  }
  for (unsigned i = 0; i < 8; ++i)
    store_u32_be(state->chain[i], out + 4 * i);
}
