#include "tea/tea.h"

#include <cstring>

namespace {

constexpr std::uint32_t DELTA = 0x9E3779B9;
constexpr unsigned CYCLES = 16;
// 16 * DELTA mod 2^32: the sum after the last encryption cycle, where
// decryption starts so that its cycles run backwards.
constexpr std::uint32_t FINAL_SUM = 0xE3779B90;
static_assert(FINAL_SUM == static_cast<std::uint32_t>(CYCLES * DELTA));

}  // namespace

void tea_load_key(const std::uint8_t* key, std::int32_t key_len, TeaKey* out) {
  std::uint8_t bytes[16] = {};
  if (key_len > 0) {
    std::memcpy(bytes, key, key_len > 16 ? 16 : static_cast<std::size_t>(key_len));
  }
  for (unsigned j = 0; j < 4; ++j)
    out->k[j] = load_u32_be(bytes + 4 * j);
}

void tea_encrypt_block(const std::uint8_t in[8], const TeaKey* key, std::uint8_t out[8]) {
  std::uint32_t l = load_u32_be(in);
  std::uint32_t r = load_u32_be(in + 4);
  const std::uint32_t k0 = key->k[0], k1 = key->k[1], k2 = key->k[2], k3 = key->k[3];
  std::uint32_t sum = 0;
  for (unsigned i = 0; i < CYCLES; ++i) {
    sum += DELTA;
    l += ((r << 4) + k0) ^ (r + sum) ^ ((r >> 5) + k1);
    r += ((l << 4) + k2) ^ (l + sum) ^ ((l >> 5) + k3);
  }
  store_u32_be(l, out);
  store_u32_be(r, out + 4);
}

void tea_decrypt_block(const std::uint8_t in[8], const TeaKey* key, std::uint8_t out[8]) {
  std::uint32_t l = load_u32_be(in);
  std::uint32_t r = load_u32_be(in + 4);
  const std::uint32_t k0 = key->k[0], k1 = key->k[1], k2 = key->k[2], k3 = key->k[3];
  std::uint32_t sum = FINAL_SUM;
  for (unsigned i = 0; i < CYCLES; ++i) {
    r -= ((l << 4) + k2) ^ (l + sum) ^ ((l >> 5) + k3);
    l -= ((r << 4) + k0) ^ (r + sum) ^ ((r >> 5) + k1);
    sum -= DELTA;
  }
  store_u32_be(l, out);
  store_u32_be(r, out + 4);
}
