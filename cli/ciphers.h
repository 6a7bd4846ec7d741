// The two whole-message formats of the core, as the command runs them: the
// length-trailer XXTEA format of the Java methods and the TEA framed format.
// Each function takes the whole input and returns the whole output, or
// throws DataError ("Bad encrypted data...") when a ciphertext does not
// decrypt; nothing of a failed decryption is returned.
#pragma once

#include <cstdint>

#include "cli/codec.h"

namespace cli {

// The longest inputs the formats take: the output length must fit a signed
// 32-bit value.
inline constexpr std::uint64_t CRYPTOR_PLAIN_LIMIT = INT32_MAX - 7;
inline constexpr std::uint64_t TEA_PLAIN_LIMIT = INT32_MAX - 17;
inline constexpr std::uint64_t CIPHER_LIMIT = INT32_MAX;

// cryptor_encrypt_all returns the ciphertext of plain under key, the bytes
// OstyxCryptor.encrypt returns for the same key bytes. plain holds at most
// CRYPTOR_PLAIN_LIMIT bytes.
Bytes cryptor_encrypt_all(const Bytes& plain, const Bytes& key);

// cryptor_decrypt_all returns the plaintext, which may be empty: unlike the
// Java method, the ciphertext of empty data decrypts to nothing. Input of
// fewer than 4 bytes, of a length not a multiple of 4, or whose trailer is
// out of range is bad data.
Bytes cryptor_decrypt_all(const Bytes& cipher, const Bytes& key);

// make_password returns what OstyxCryptor.makePassword returns: the first
// min(key length, 16) bytes of the cipher key derived from key.
Bytes make_password(const Bytes& key);

// tea_encrypt_all returns the TEA framed ciphertext of plain (at most
// TEA_PLAIN_LIMIT bytes). The fill comes from the buffer's address, so runs
// may differ; every result decrypts alike.
Bytes tea_encrypt_all(const Bytes& plain, const Bytes& key);

// tea_decrypt_all returns the plaintext of a TEA frame. Bad data: a length
// not a multiple of 8 or under 16, a header whose fill does not fit the
// length, and a zero tail that does not check, for the empty plaintext too.
Bytes tea_decrypt_all(const Bytes& cipher, const Bytes& key);

}  // namespace cli
