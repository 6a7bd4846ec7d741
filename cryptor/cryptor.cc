#include "cryptor/cryptor.h"

#include <cstring>

#include "base/byte_order.h"
#include "digest/md5.h"

namespace {

constexpr std::uint32_t DELTA = 0x9E3779B9;
// DELTA with its 16-bit halves swapped: what the single-word decryption
// removes after undoing the rotation.
constexpr std::uint32_t DELTA_SWAPPED = 0x79B99E37;

struct KeyWords {
  std::uint32_t k[4];
};

KeyWords key_words(const std::uint8_t* key, std::int32_t key_len) {
  CryptKey ck;
  derive_key(key, key_len, &ck);
  KeyWords w;
  for (unsigned i = 0; i < 4; ++i)
    w.k[i] = load_u32_le(ck.bytes + 4 * i);
  return w;
}

constexpr std::uint32_t rot16(std::uint32_t x) { return x << 16 | x >> 16; }

void encrypt_one_word(std::uint8_t* word, const KeyWords& key) {
  std::uint32_t x = load_u32_le(word);
  for (unsigned i = 0; i < 4; ++i)
    x = (key.k[i] ^ DELTA) + (rot16(x) ^ DELTA);
  store_u32_le(x, word);
}

void decrypt_one_word(std::uint8_t* word, const KeyWords& key) {
  std::uint32_t x = load_u32_le(word);
  for (unsigned i = 4; i-- > 0;)
    x = rot16(x - (key.k[i] ^ DELTA)) ^ DELTA_SWAPPED;
  store_u32_le(x, word);
}

constexpr std::uint32_t mx(std::uint32_t y, std::uint32_t z, std::uint32_t sum, std::uint32_t p,
                           std::uint32_t e, const KeyWords& key) {
  return (((z >> 5) ^ (y << 2)) + ((y >> 3) ^ (z << 4))) ^ ((sum ^ y) + (key.k[(p & 3) ^ e] ^ z));
}

// The words live in the buffer and are loaded and stored where they are, so
// the cipher needs no copy of the data and no aligned storage. n >= 2.
void xxtea_encrypt_words(std::uint8_t* v, std::uint32_t n, const KeyWords& key) {
  std::uint32_t rounds = 6 + 52 / n;
  std::uint32_t sum = 0;
  std::uint32_t z = load_u32_le(v + 4 * (n - 1));
  while (rounds-- > 0) {
    sum += DELTA;
    const std::uint32_t e = (sum >> 2) & 3;
    for (std::uint32_t p = 0; p < n; ++p) {
      std::uint8_t* word = v + 4 * p;
      const std::uint32_t y = load_u32_le(p + 1 < n ? word + 4 : v);
      z = load_u32_le(word) + mx(y, z, sum, p, e, key);
      store_u32_le(z, word);
    }
  }
}

// The sum starts at its final value so the rounds run backwards. n >= 2.
void xxtea_decrypt_words(std::uint8_t* v, std::uint32_t n, const KeyWords& key) {
  std::uint32_t rounds = 6 + 52 / n;
  std::uint32_t sum = rounds * DELTA;
  std::uint32_t y = load_u32_le(v);
  while (rounds-- > 0) {
    const std::uint32_t e = (sum >> 2) & 3;
    for (std::uint32_t p = n; p-- > 0;) {
      std::uint8_t* word = v + 4 * p;
      const std::uint32_t z = load_u32_le(p > 0 ? word - 4 : v + 4 * (n - 1));
      y = load_u32_le(word) - mx(y, z, sum, p, e, key);
      store_u32_le(y, word);
    }
    sum -= DELTA;
  }
}

// Encrypts or decrypts the len bytes (a positive multiple of 4) at buf in
// place.
void encrypt_words(std::uint8_t* buf, std::int32_t len, const KeyWords& key) {
  const auto n = static_cast<std::uint32_t>(len) / 4;
  if (n == 1) {
    encrypt_one_word(buf, key);
  } else {
    xxtea_encrypt_words(buf, n, key);
  }
}

void decrypt_words(std::uint8_t* buf, std::int32_t len, const KeyWords& key) {
  const auto n = static_cast<std::uint32_t>(len) / 4;
  if (n == 1) {
    decrypt_one_word(buf, key);
  } else {
    xxtea_decrypt_words(buf, n, key);
  }
}

// Rounds len (0 to INT32_MAX - 3) up to a multiple of 4.
constexpr std::int32_t pad_to_word(std::int32_t len) { return (len + 3) & ~std::int32_t{3}; }

}  // namespace

void derive_key(const std::uint8_t* key, std::int32_t key_len, CryptKey* out) {
  std::memset(out->bytes, 0, sizeof out->bytes);
  if (key == nullptr || key_len <= 0) return;
  if (key_len > 16) {
    Md5State md5;
    md5_init(&md5);
    md5_update(&md5, key, key_len);
    md5_final(&md5, out->bytes);
  } else {
    std::memcpy(out->bytes, key, static_cast<std::size_t>(key_len));
  }
}

std::int32_t xxtea_encrypt_buffer(const std::uint8_t* in, std::int32_t in_len,
                                  const std::uint8_t* key, std::int32_t key_len, std::uint8_t* out,
                                  std::int32_t out_cap) {
  if (in_len <= 0 || in == nullptr) return 0;
  if (in_len > INT32_MAX - 3) return CRYPTOR_E_ENCRYPT;
  const std::int32_t padded = pad_to_word(in_len);
  if (out == nullptr) return padded;
  if (out_cap < padded) return CRYPTOR_E_ENCRYPT;
  if (out != in) std::memcpy(out, in, static_cast<std::size_t>(in_len));
  std::memset(out + in_len, 0, static_cast<std::size_t>(padded - in_len));
  encrypt_words(out, padded, key_words(key, key_len));
  return padded;
}

std::int32_t xxtea_decrypt_buffer(const std::uint8_t* in, std::int32_t in_len,
                                  const std::uint8_t* key, std::int32_t key_len, std::uint8_t* out,
                                  std::int32_t out_cap) {
  if (in_len <= 0 || in == nullptr) return 0;
  if (in_len % 4 != 0) return CRYPTOR_E_DECRYPT;
  if (out == nullptr) return in_len;
  if (out_cap < in_len) return CRYPTOR_E_DECRYPT;
  if (out != in) std::memcpy(out, in, static_cast<std::size_t>(in_len));
  decrypt_words(out, in_len, key_words(key, key_len));
  return in_len;
}

std::int32_t cryptor_encrypt(const std::uint8_t* in, std::int32_t in_len, const std::uint8_t* key,
                             std::int32_t key_len, std::uint8_t* out, std::int32_t out_cap) {
  if (in_len < 0 || in_len > INT32_MAX - 7) return -1;
  const std::int32_t framed = pad_to_word(in_len) + 4;  // cannot overflow: checked above
  if (out == nullptr) return framed;
  if (in == nullptr && in_len > 0) return -1;
  if (out_cap < framed) return -1;
  if (out != in && in_len > 0) std::memcpy(out, in, static_cast<std::size_t>(in_len));
  std::memset(out + in_len, 0, static_cast<std::size_t>(framed - 4 - in_len));
  store_u32_le(static_cast<std::uint32_t>(in_len), out + framed - 4);
  return xxtea_encrypt_buffer(out, framed, key, key_len, out, framed);
}

std::int32_t cryptor_decrypt(const std::uint8_t* in, std::int32_t in_len, const std::uint8_t* key,
                             std::int32_t key_len, std::uint8_t* out, std::int32_t out_cap) {
  const std::int32_t r = xxtea_decrypt_buffer(in, in_len, key, key_len, out, out_cap);
  if (r <= 0 || out == nullptr) return r;
  const auto plain_len = static_cast<std::int32_t>(load_u32_le(out + r - 4));
  if (plain_len < 0 || plain_len > r - 4) return CRYPTOR_E_DECRYPT;
  out[plain_len] = 0;
  return plain_len;
}
