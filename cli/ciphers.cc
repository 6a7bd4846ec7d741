#include "cli/ciphers.h"

#include <algorithm>

#include "cli/errors.h"
#include "cryptor/cryptor.h"
#include "tea/tea.h"
#include "tea/tea_framed.h"

namespace cli {
namespace {

constexpr char BAD_DATA[] = "Bad encrypted data";

const std::uint8_t* data_or_null(const Bytes& b) { return b.empty() ? nullptr : b.data(); }

std::int32_t len_of(const Bytes& b) { return static_cast<std::int32_t>(b.size()); }

// The first block of a TEA frame, decrypted, is X(0) = P(0): the header byte
// and the start of the fill.
std::int32_t tea_pad_of(const Bytes& cipher, const TeaKey& key) {
  std::uint8_t x0[8];
  tea_decrypt_block(cipher.data(), &key, x0);
  return x0[0] & 7;
}

// For a 16-byte frame of pad 6 (an empty plaintext) the framed decrypt
// returns 0 whether its zero tail checks or not, so the command walks the two
// blocks itself: X(1) = D(C(1) ^ X(0)) and P(1) = X(1) ^ C(0), whose bytes 1
// to 7 are the tail (byte 0 is the second salt byte).
bool empty_frame_tail_is_zero(const Bytes& cipher, const TeaKey& key) {
  std::uint8_t x0[8];
  std::uint8_t x1[8];
  tea_decrypt_block(cipher.data(), &key, x0);
  for (std::size_t i = 0; i < 8; ++i)
    x1[i] = static_cast<std::uint8_t>(cipher[8 + i] ^ x0[i]);
  tea_decrypt_block(x1, &key, x1);
  std::uint8_t any = 0;
  for (std::size_t i = 1; i < 8; ++i)
    any |= static_cast<std::uint8_t>(x1[i] ^ cipher[i]);
  return any == 0;
}

}  // namespace

Bytes cryptor_encrypt_all(const Bytes& plain, const Bytes& key) {
  const std::int32_t size =
      cryptor_encrypt(data_or_null(plain), len_of(plain), nullptr, 0, nullptr, 0);
  if (size < 0) throw UsageError("input too large for the format");
  Bytes out(static_cast<std::size_t>(size));
  const std::int32_t n = cryptor_encrypt(data_or_null(plain), len_of(plain), data_or_null(key),
                                         len_of(key), out.data(), size);
  if (n != size) throw UsageError("input too large for the format");
  return out;
}

Bytes cryptor_decrypt_all(const Bytes& cipher, const Bytes& key) {
  // The shortest ciphertext, that of empty data, is one word.
  if (cipher.size() < 4) throw DataError(BAD_DATA);
  Bytes out(cipher.size());
  const std::int32_t n = cryptor_decrypt(cipher.data(), len_of(cipher), data_or_null(key),
                                         len_of(key), out.data(), len_of(out));
  if (n < 0) throw DataError(BAD_DATA);
  out.resize(static_cast<std::size_t>(n));
  return out;
}

Bytes make_password(const Bytes& key) {
  CryptKey k;
  derive_key(data_or_null(key), len_of(key), &k);
  return Bytes(k.bytes, k.bytes + std::min<std::size_t>(key.size(), 16));
}

Bytes tea_encrypt_all(const Bytes& plain, const Bytes& key) {
  const std::int32_t size = tea_framed_size(len_of(plain));
  Bytes out(static_cast<std::size_t>(size));
  const std::int32_t n = tea_framed_encrypt(data_or_null(plain), len_of(plain), data_or_null(key),
                                            len_of(key), out.data());
  if (n != size) throw UsageError("input too large for the format");
  return out;
}

Bytes tea_decrypt_all(const Bytes& cipher, const Bytes& key) {
  if (cipher.size() < 16 || cipher.size() % 8 != 0) {
    throw DataError(std::string(BAD_DATA) + ": a TEA frame is a multiple of 8 bytes, at least 16");
  }
  Bytes out(cipher.size());
  const std::int32_t n = tea_framed_decrypt(cipher.data(), len_of(cipher), data_or_null(key),
                                            len_of(key), out.data(), len_of(out));
  if (n < 0)
    throw DataError(std::string(BAD_DATA) + ": the frame's header does not fit its length");
  TeaKey k;
  tea_load_key(data_or_null(key), len_of(key), &k);
  const std::int32_t plain_len = len_of(cipher) - tea_pad_of(cipher, k) - 10;
  const bool tail_ok = n > 0 || (plain_len == 0 && empty_frame_tail_is_zero(cipher, k));
  if (!tail_ok) {
    throw DataError(std::string(BAD_DATA) +
                    ": the frame's zero tail does not check (a wrong key or damaged data)");
  }
  out.resize(static_cast<std::size_t>(n));
  return out;
}

}  // namespace cli
