/*
 * Converts between bytes and the 32-bit words tea_words.h works on; a TeaKey must be loaded before
 * either block function uses it.
 */
#include "tea/tea.h"

#include <cstring>

#include "base/wipe.h"
#include "tea/tea_words.h"

namespace cryptor {

void tea_load_key(const std::uint8_t* key, std::int32_t key_len, TeaKey* out) {
  std::uint8_t bytes[16] = {};
  // Also keeps a negative key_len from turning into a huge size_t in the cast.
  if (key_len > 0) {
    std::memcpy(bytes, key, key_len > 16 ? 16 : static_cast<std::size_t>(key_len));
  }
  // Key bytes 01 02 03 04 05 give 0x01020304, 0x05000000, 0, 0.
  for (unsigned j = 0; j < 4; ++j)
    out->k[j] = load_u32_be(bytes + 4 * j);
  secure_wipe(bytes, sizeof bytes);
}

void tea_encrypt_block(const std::uint8_t in[8], const TeaKey* key, std::uint8_t out[8]) {
  const TeaWords v = tea_encrypt_words({load_u32_be(in), load_u32_be(in + 4)}, *key);
  store_u32_be(v.l, out);
  store_u32_be(v.r, out + 4);
}

void tea_decrypt_block(const std::uint8_t in[8], const TeaKey* key, std::uint8_t out[8]) {
  const TeaWords v = tea_decrypt_words({load_u32_be(in), load_u32_be(in + 4)}, *key);
  // v is already complete here, so overwriting in does no harm.
  store_u32_be(v.l, out);
  store_u32_be(v.r, out + 4);
}

}  // namespace cryptor
