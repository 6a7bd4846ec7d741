#include "cli/ciphers.h"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "base/wipe.h"
#include "cli/errors.h"
#include "cryptor/cryptor.h"
#include "tea/tea_framed.h"

using namespace cryptor;  // the library's C++ API

namespace cli {
namespace {

// An empty key reaches the core as null with length 0, whatever data() gives for an empty
// container.
const std::uint8_t* key_or_null(const SecretBytes& k) { return k.empty() ? nullptr : k.data(); }

std::int32_t len_of(const SecretBytes& k) { return static_cast<std::int32_t>(k.size()); }

std::int32_t len_of(const Buffer& b) { return static_cast<std::int32_t>(b.size()); }

// Fills the n bytes at p from the system's random source.
void random_bytes(std::uint8_t* p, std::size_t n) {
  while (n > 0) {
    const ssize_t got = ::getrandom(p, n, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw UsageError(std::string("the system's random source: ") + std::strerror(errno));
    }
    p += got;
    n -= static_cast<std::size_t>(got);
  }
}

}  // namespace

void cryptor_encrypt_message(Buffer* buf, const SecretBytes& key) {
  const std::int32_t n = len_of(*buf);
  const std::int32_t size = cryptor::cryptor_encrypt(buf->data(), n, nullptr, 0, nullptr, 0);
  if (size < 0) throw UsageError("input too large for the format");
  buf->reserve(static_cast<std::size_t>(size));
  const std::int32_t done =
      cryptor::cryptor_encrypt(buf->data(), n, key_or_null(key), len_of(key), buf->data(), size);
  if (done != size) throw UsageError("input too large for the format");
  buf->resize(static_cast<std::size_t>(size));
}

CipherKey::CipherKey(const SecretBytes& key) {
  CryptKey k;
  derive_key(key_or_null(key), len_of(key), &k);
  static_assert(sizeof bytes_ == sizeof k.bytes);
  std::memcpy(bytes_, k.bytes, sizeof bytes_);
  secure_wipe(&k, sizeof k);
}

CipherKey::~CipherKey() { secure_wipe(bytes_, sizeof bytes_); }

std::string not_a_ciphertext(std::size_t len) {
  return "not a ciphertext: " + std::to_string(len) + " bytes" +
         (len < 4 ? " is shorter than the 4-byte length trailer"
                  : " is not a whole number of 4-byte words");
}

std::string bad_frame(bool lenient) {
  return lenient ? "Bad encrypted data: the length trailer does not check (a wrong key or "
                   "damaged data)"
                 : "Bad encrypted data: the length trailer or the padding does not check (a "
                   "wrong key or damaged data)";
}

std::size_t cryptor_decrypt_record(std::uint8_t* p, std::size_t len, const CipherKey& key,
                                   bool lenient) {
  if (len < 4 || len % 4 != 0) throw DataError(not_a_ciphertext(len));
  if (len > CRYPTOR_CIPHER_LIMIT) {
    throw DataError("over " + std::to_string(CRYPTOR_CIPHER_LIMIT) +
                    " bytes, the most decrypt takes");
  }
  const auto n = static_cast<std::int32_t>(len);
  const auto decrypt = lenient ? cryptor::cryptor_decrypt : cryptor::cryptor_decrypt_strict;
  const std::int32_t plain = decrypt(p, n, key.data(), 16, p, n);
  if (plain < 0) {
    secure_wipe(p, len);
    throw DataError(bad_frame(lenient));
  }
  return static_cast<std::size_t>(plain);
}

void cryptor_decrypt_message(Buffer* buf, const SecretBytes& key, bool lenient) {
  const CipherKey k(key);
  buf->resize(cryptor_decrypt_record(buf->data(), buf->size(), k, lenient));
}

SecretBytes make_password(const SecretBytes& key) {
  CryptKey k;
  derive_key(key_or_null(key), len_of(key), &k);
  // A 5-byte key gives 5 bytes, a 40-byte key 16, and an empty key an empty result.
  SecretBytes out(k.bytes, k.bytes + std::min<std::size_t>(key.size(), 16));
  secure_wipe(&k, sizeof k);
  return out;
}

void tea_encrypt_message(Buffer* buf, const SecretBytes& key) {
  const std::size_t n = buf->size() - TEA_HEAD_ROOM;
  if (n > TEA_PLAIN_LIMIT) throw UsageError("input too large for the format");
  const auto len = static_cast<std::int32_t>(n);
  const auto size = static_cast<std::size_t>(tea_framed_size(len));
  buf->reserve(TEA_HEAD_ROOM + n + TEA_TAIL_ROOM);
  // The frame's own head is 3 to 10 bytes: the plaintext moves down to it.
  const auto head = static_cast<std::size_t>(tea_framed_head(len));
  std::memmove(buf->data() + head, buf->data() + TEA_HEAD_ROOM, n);
  buf->resize(std::max(buf->size(), size));
  std::uint8_t draws[TEA_FRAMED_DRAWS];
  random_bytes(draws, sizeof draws);
  const std::int32_t done =
      tea_framed_encrypt_in_place(buf->data(), len, key_or_null(key), len_of(key), draws);
  secure_wipe(draws, sizeof draws);  // the salt and fill are the frame's secret start
  if (done != static_cast<std::int32_t>(size)) throw UsageError("input too large for the format");
  buf->resize(size);
}

void tea_decrypt_message(Buffer* buf, const SecretBytes& key) {
  static_assert(TEA_DECRYPT_HEAD_ROOM >= TEA_FRAMED_IN_PLACE_GAP);
  const std::size_t n = buf->size() - TEA_DECRYPT_HEAD_ROOM;
  if (n < 16 || n % 8 != 0) {
    throw DataError("not a TEA frame: " + std::to_string(n) + " bytes" +
                    (n < 16 ? " is shorter than the 16 bytes of the shortest frame"
                            : " is not a whole number of 8-byte blocks"));
  }
  const auto len = static_cast<std::int32_t>(n);
  const std::int32_t plain = tea_framed_decrypt_checked(
      buf->data() + TEA_DECRYPT_HEAD_ROOM, len, key_or_null(key), len_of(key), buf->data(), len);
  if (plain < 0) secure_wipe(buf->data(), buf->size());
  if (plain == TEA_FRAMED_E_TAIL) {
    throw DataError(
        "Bad encrypted data: the frame's zero tail does not check (a wrong key or damaged data)");
  }
  if (plain < 0) {
    throw DataError(
        "Bad encrypted data: the frame's header does not fit its length (a wrong key or damaged "
        "data)");
  }
  buf->resize(static_cast<std::size_t>(plain));
}

}  // namespace cli
