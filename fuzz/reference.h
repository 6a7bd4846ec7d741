// Second readings of the two cipher formats, written from the published
// algorithms and the README rather than from the library: the cryptor's
// frame over the corrected Block TEA (Wheeler and Needham, 1998), and the
// chained 16-cycle TEA of the framed format, over the published loops of
// testutil/published.h. Slow and plain on purpose; the fuzz targets compare
// the library against them. MD5 comes from OpenSSL.
#pragma once

#include <openssl/evp.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "fuzz/fuzz_util.h"
#include "testutil/published.h"

namespace fuzz::ref {

inline std::uint32_t get_le(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
         std::uint32_t{p[3]} << 24;
}
inline void put_le(std::uint32_t w, std::uint8_t* p) {
  for (int i = 0; i < 4; ++i)
    p[i] = static_cast<std::uint8_t>(w >> (8 * i));
}
inline std::uint32_t get_be(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 |
         std::uint32_t{p[3]};
}
inline void put_be(std::uint32_t w, std::uint8_t* p) {
  for (int i = 0; i < 4; ++i)
    p[i] = static_cast<std::uint8_t>(w >> (24 - 8 * i));
}

// The cryptor's key, as the README gives it: the key bytes zero-padded when
// 1 to 16 long, their MD5 digest when longer, all zeros when empty; as four
// little-endian words.
struct Key {
  std::uint32_t k[4];
};
inline Key cryptor_key(const FuzzKey& key) {
  std::uint8_t bytes[16] = {};
  if (!key.empty()) {
    if (key.bytes.size() > 16) {
      const Bytes md5 = evp_digest(EVP_md5(), key.bytes.data(), key.bytes.size());
      std::memcpy(bytes, md5.data(), 16);
    } else {
      std::memcpy(bytes, key.bytes.data(), key.bytes.size());
    }
  }
  Key out;
  for (int i = 0; i < 4; ++i)
    out.k[i] = get_le(bytes + 4 * i);
  return out;
}

// btea_encrypt and btea_decrypt run the corrected Block TEA, as published,
// over n >= 2 words.
inline void btea_encrypt(std::vector<std::uint32_t>& v, const Key& key) {
  testutil::published_btea(v.data(), static_cast<int>(v.size()), key.k);
}
inline void btea_decrypt(std::vector<std::uint32_t>& v, const Key& key) {
  testutil::published_btea(v.data(), -static_cast<int>(v.size()), key.k);
}

inline std::vector<std::uint32_t> words_of(const Bytes& b) {
  std::vector<std::uint32_t> v(b.size() / 4);
  for (std::size_t i = 0; i < v.size(); ++i)
    v[i] = get_le(b.data() + 4 * i);
  return v;
}
inline Bytes bytes_of(const std::vector<std::uint32_t>& v) {
  Bytes b(4 * v.size());
  for (std::size_t i = 0; i < v.size(); ++i)
    put_le(v[i], b.data() + 4 * i);
  return b;
}

// cryptor_ciphertext is the README's ciphertext of plain: the plaintext, zero
// bytes up to R, P as a little-endian trailer, all encrypted as words.
// Empty data makes a single word, which the published algorithm leaves
// alone and the cryptor mixes in a way of its own: no reading here.
inline std::optional<Bytes> cryptor_ciphertext(const Bytes& plain, const FuzzKey& key) {
  if (plain.empty()) return std::nullopt;
  const std::size_t r = (plain.size() + 3) / 4 * 4;
  Bytes frame(r + 4, 0);
  std::memcpy(frame.data(), plain.data(), plain.size());
  put_le(static_cast<std::uint32_t>(plain.size()), frame.data() + r);
  auto v = words_of(frame);
  btea_encrypt(v, cryptor_key(key));
  return bytes_of(v);
}

// cryptor_frame decrypts a ciphertext of 8 or more bytes (a multiple of 4)
// back to its frame, trailer included.
inline Bytes cryptor_frame(const Bytes& cipher, const FuzzKey& key) {
  auto v = words_of(cipher);
  btea_decrypt(v, cryptor_key(key));
  return bytes_of(v);
}

// TEA of 16 cycles on big-endian words, and the framed format's chaining:
// X(i) = D(C(i) ^ X(i-1)), P(i) = X(i) ^ C(i-1), C(-1) = X(-1) = 0.
inline void tea16_decrypt(std::uint8_t block[8], const std::uint32_t k[4]) {
  std::uint32_t v[2] = {get_be(block), get_be(block + 4)};
  testutil::published_tea_decrypt<16>(v, k);
  put_be(v[0], block);
  put_be(v[1], block + 4);
}

// tea_stream decrypts a ciphertext of whole 8-byte blocks to its stream
// (header, fill, salt, plaintext, zero tail) under the first 16 key bytes.
inline Bytes tea_stream(const Bytes& cipher, const Bytes& key) {
  std::uint8_t kb[16] = {};
  std::copy_n(key.begin(), key.size() < 16 ? key.size() : 16, kb);
  const std::uint32_t k[4] = {get_be(kb), get_be(kb + 4), get_be(kb + 8), get_be(kb + 12)};
  Bytes stream(cipher.size());
  std::uint8_t prev_x[8] = {}, prev_c[8] = {};
  for (std::size_t at = 0; at < cipher.size(); at += 8) {
    std::uint8_t x[8];
    for (std::size_t i = 0; i < 8; ++i)
      x[i] = cipher[at + i] ^ prev_x[i];
    tea16_decrypt(x, k);
    for (std::size_t i = 0; i < 8; ++i)
      stream[at + i] = x[i] ^ prev_c[i];
    std::memcpy(prev_x, x, 8);
    std::memcpy(prev_c, cipher.data() + at, 8);
  }
  return stream;
}

}  // namespace fuzz::ref
