// The two whole-message formats of the core, as the command runs them: the
// length-trailer XXTEA format of the Java methods and the TEA framed format.
// Each works in place on the message in one Buffer, so a message is held
// once. A ciphertext that cannot be one, or that does not decrypt, throws
// DataError with a message that says which.
#pragma once

#include <cstdint>
#include <string>

#include "cli/codec.h"
#include "cli/io.h"
#include "cli/secret.h"
#include "libcryptor.h"

namespace cli {

// The longest inputs the formats take, the library's own limits.
inline constexpr std::uint64_t CRYPTOR_PLAIN_LIMIT = CRYPTOR_PLAINTEXT_MAX;
inline constexpr std::uint64_t CRYPTOR_CIPHER_LIMIT = CRYPTOR_CIPHERTEXT_MAX;
inline constexpr std::uint64_t TEA_PLAIN_LIMIT = CRYPTOR_TEA_PLAINTEXT_MAX;
inline constexpr std::uint64_t TEA_CIPHER_LIMIT = CRYPTOR_TEA_CIPHERTEXT_MAX;

// The room each encryption needs around the plaintext in its Buffer:
// XXTEA's padding and trailer after it; TEA's header, fill and salt before
// it (3 to 10 bytes) and its zero tail after.
inline constexpr std::size_t CRYPTOR_TAIL_ROOM = 8;
inline constexpr std::size_t TEA_HEAD_ROOM = 10;
inline constexpr std::size_t TEA_TAIL_ROOM = 7;
// TEA decryption writes the plaintext one block behind the ciphertext it
// reads, so the frame sits one block into its Buffer.
inline constexpr std::size_t TEA_DECRYPT_HEAD_ROOM = 8;

// cryptor_encrypt_message turns the plaintext that fills buf (with
// CRYPTOR_TAIL_ROOM bytes of capacity after it) into its ciphertext, the
// bytes OstyxCryptor.encrypt returns for the same key bytes.
void cryptor_encrypt_message(Buffer* buf, const SecretBytes& key);

// cryptor_decrypt_message turns the ciphertext in buf into its plaintext,
// which may be empty: unlike the Java method, the ciphertext of empty data
// decrypts to nothing. Bad data: a length that is not a multiple of 4 or
// is under the 4-byte trailer (named as such), and ("Bad encrypted data") a
// frame that cryptor_encrypt cannot have written (cryptor_decrypt_strict),
// or with lenient only a trailer out of range, as the Java method takes it
// (cryptor_decrypt). A refused frame leaves buf wiped.
void cryptor_decrypt_message(Buffer* buf, const SecretBytes& key, bool lenient);

// CipherKey is a key derived once for many messages: derive_key's 16 bytes,
// which as key bytes derive to themselves, so each message costs no
// derivation. Wiped when it ends.
class CipherKey {
 public:
  explicit CipherKey(const SecretBytes& key);
  ~CipherKey();
  CipherKey(const CipherKey&) = delete;
  CipherKey& operator=(const CipherKey&) = delete;
  const std::uint8_t* data() const { return bytes_; }

 private:
  std::uint8_t bytes_[16];
};

// not_a_ciphertext and bad_frame are the words of decrypt's refusals: of a
// length of len bytes that no ciphertext has, and of a frame that does not
// check under the strict or the lenient rule.
std::string not_a_ciphertext(std::size_t len);
std::string bad_frame(bool lenient);

// cryptor_decrypt_record decrypts the len ciphertext bytes at p in place and
// returns the plaintext's length; a length no ciphertext has or a frame
// that does not check is DataError (not_a_ciphertext, bad_frame), a
// refused frame leaving the len bytes wiped.
std::size_t cryptor_decrypt_record(std::uint8_t* p, std::size_t len, const CipherKey& key,
                                   bool lenient);

// make_password returns what OstyxCryptor.makePassword returns: the first
// min(key length, 16) bytes of the cipher key derived from key.
SecretBytes make_password(const SecretBytes& key);

// tea_encrypt_message turns the plaintext at buf->data() + TEA_HEAD_ROOM (up
// to the size, with TEA_TAIL_ROOM bytes of capacity after it) into the TEA
// framed ciphertext from buf->data(). The header's upper bits, the fill and
// the salt come from the system's random source (getrandom), so runs differ
// and a ciphertext says nothing of the process's memory; every result
// decrypts alike. A random source that fails is a UsageError.
void tea_encrypt_message(Buffer* buf, const SecretBytes& key);

// tea_decrypt_message turns the TEA frame at buf->data() +
// TEA_DECRYPT_HEAD_ROOM (up to the size) into its plaintext from buf->data(). Bad
// data: a length not a multiple of 8 or under 16 (named as such), a header
// whose fill does not fit the length, and a zero tail that does not check,
// for the empty plaintext too.
void tea_decrypt_message(Buffer* buf, const SecretBytes& key);

}  // namespace cli
