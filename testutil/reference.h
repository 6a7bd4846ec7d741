// Second readings of the two cipher formats, written from the published
// algorithms and the README rather than from the library: the cryptor's
// frame over the corrected Block TEA (Wheeler and Needham, 1998), and the
// chained 16-cycle TEA of the framed format, over the published loops of
// testutil/published.h, with byte orders of their own. Slow and plain on
// purpose; the tests and the fuzz targets compare the library against them.
// The key's MD5 is the caller's to take (OpenSSL's, or a published digest):
// these take the 16 bytes of the cipher key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "testutil/published.h"

namespace testutil::ref {

using Bytes = std::vector<std::uint8_t>;
using Words = std::vector<std::uint32_t>;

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

// words_of reads whole little-endian words (a last partial word is dropped);
// bytes_of_words writes them back.
inline Words words_of(const Bytes& b) {
  Words v(b.size() / 4);
  for (std::size_t i = 0; i < v.size(); ++i)
    v[i] = get_le(b.data() + 4 * i);
  return v;
}
inline Bytes bytes_of_words(const Words& v) {
  Bytes b(4 * v.size());
  for (std::size_t i = 0; i < v.size(); ++i)
    put_le(v[i], b.data() + 4 * i);
  return b;
}

// The cryptor's cipher key as the README gives it, as four little-endian
// words of key16: the key bytes zero-padded when 0 to 16 long, their MD5
// digest when longer.
struct XxteaKey {
  std::uint32_t k[4];
};
inline XxteaKey xxtea_key(const std::uint8_t key16[16]) {
  XxteaKey out;
  for (int i = 0; i < 4; ++i)
    out.k[i] = get_le(key16 + 4 * i);
  return out;
}

// btea_encrypt and btea_decrypt run the corrected Block TEA, as published,
// over n >= 2 words.
inline void btea_encrypt(Words& v, const XxteaKey& key) {
  published_btea(v.data(), static_cast<int>(v.size()), key.k);
}
inline void btea_decrypt(Words& v, const XxteaKey& key) {
  published_btea(v.data(), -static_cast<int>(v.size()), key.k);
}

// cryptor_ciphertext is the README's ciphertext of plain: the plaintext, zero
// bytes up to R, P as a little-endian trailer, all encrypted as words.
// Empty data makes a single word, which the published algorithm leaves
// alone and the cryptor mixes in a way of its own: no reading here.
inline std::optional<Bytes> cryptor_ciphertext(const Bytes& plain, const XxteaKey& key) {
  if (plain.empty()) return std::nullopt;
  const std::size_t r = (plain.size() + 3) / 4 * 4;
  Bytes frame(r + 4, 0);
  std::memcpy(frame.data(), plain.data(), plain.size());
  put_le(static_cast<std::uint32_t>(plain.size()), frame.data() + r);
  auto v = words_of(frame);
  btea_encrypt(v, key);
  return bytes_of_words(v);
}

// cryptor_frame decrypts a ciphertext of 8 or more bytes (a multiple of 4)
// back to its frame, trailer included.
inline Bytes cryptor_frame(const Bytes& cipher, const XxteaKey& key) {
  auto v = words_of(cipher);
  btea_decrypt(v, key);
  return bytes_of_words(v);
}

// The framed format's TEA key: the first 16 key bytes, zero-padded, as four
// big-endian words.
struct TeaWords {
  std::uint32_t k[4];
};
inline TeaWords tea_key(const Bytes& key) {
  std::uint8_t kb[16] = {};
  if (!key.empty()) std::memcpy(kb, key.data(), key.size() < 16 ? key.size() : 16);
  return {{get_be(kb), get_be(kb + 4), get_be(kb + 8), get_be(kb + 12)}};
}

// TEA of 16 cycles on big-endian words, in place on one 8-byte block.
inline void tea16_encrypt(std::uint8_t block[8], const TeaWords& key) {
  std::uint32_t v[2] = {get_be(block), get_be(block + 4)};
  published_tea_encrypt<16>(v, key.k);
  put_be(v[0], block);
  put_be(v[1], block + 4);
}
inline void tea16_decrypt(std::uint8_t block[8], const TeaWords& key) {
  std::uint32_t v[2] = {get_be(block), get_be(block + 4)};
  published_tea_decrypt<16>(v, key.k);
  put_be(v[0], block);
  put_be(v[1], block + 4);
}

// The framed format's chaining, over whole 8-byte blocks: a stream (header,
// fill, salt, plaintext, zero tail) to its ciphertext,
//   X(i) = P(i) ^ C(i-1), C(i) = E(X(i)) ^ X(i-1),
// and back, X(i) = D(C(i) ^ X(i-1)), P(i) = X(i) ^ C(i-1), with
// C(-1) = X(-1) = 0.
inline Bytes tea_chain(const Bytes& stream, const TeaWords& key) {
  Bytes cipher(stream.size());
  std::uint8_t prev_c[8] = {}, prev_x[8] = {};
  for (std::size_t at = 0; at + 8 <= stream.size(); at += 8) {
    std::uint8_t x[8], c[8];
    for (std::size_t i = 0; i < 8; ++i)
      x[i] = stream[at + i] ^ prev_c[i];
    std::memcpy(c, x, 8);
    tea16_encrypt(c, key);
    for (std::size_t i = 0; i < 8; ++i)
      cipher[at + i] = c[i] ^ prev_x[i];
    std::memcpy(prev_x, x, 8);
    std::memcpy(prev_c, cipher.data() + at, 8);
  }
  return cipher;
}
inline Bytes tea_unchain(const std::uint8_t* cipher, std::size_t len, const TeaWords& key) {
  Bytes stream(len);
  std::uint8_t prev_x[8] = {}, prev_c[8] = {};
  for (std::size_t at = 0; at + 8 <= len; at += 8) {
    std::uint8_t x[8];
    for (std::size_t i = 0; i < 8; ++i)
      x[i] = cipher[at + i] ^ prev_x[i];
    tea16_decrypt(x, key);
    for (std::size_t i = 0; i < 8; ++i)
      stream[at + i] = x[i] ^ prev_c[i];
    std::memcpy(prev_x, x, 8);
    std::memcpy(prev_c, cipher + at, 8);
  }
  return stream;
}

}  // namespace testutil::ref
