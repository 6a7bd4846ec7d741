// The buffer cipher behind the Java methods: key derivation, XXTEA (the
// corrected Block TEA) over whole 32-bit words, and the length-trailer frame.
// Words and the trailer are little-endian.
//
// Ciphertext of a P-byte plaintext, with R = P rounded up to a multiple of 4:
//   bytes 0..P-1   the plaintext
//   bytes P..R-1   zero
//   bytes R..R+3   P as a signed 32-bit little-endian trailer
// all R + 4 bytes encrypted together. There is no header and no integrity
// check: a wrong key shows only as a frame that does not check, which
// cryptor_decrypt_strict tests far more narrowly than cryptor_decrypt.
//
// The buffer functions take (in, in_len, key, key_len, out, out_cap) and
// return a length (positive), 0 (nothing to do, or an empty plaintext) or a
// negative error code. out may equal in (the work is then done in place);
// otherwise the two must not overlap. A null out asks for the output length
// and writes nothing. A rejected call writes nothing, except where said. Key
// bytes are only read. Nothing here allocates, throws or keeps state, so any
// number of threads may call at once on distinct outputs.
#pragma once

#include "base/cxx20.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "base/wipe.h"
#include "digest/md5.h"

namespace cryptor {

// The output capacity is smaller than the padded length, or the padded
// length does not fit a signed 32-bit value.
inline constexpr std::int32_t CRYPTOR_E_ENCRYPT = -32226;
// The input length is not a multiple of 4, the output capacity is smaller
// than the input length, or the decrypted trailer is out of range.
inline constexpr std::int32_t CRYPTOR_E_DECRYPT = -32227;

// CryptKey is the 128-bit cipher key; word i is bytes 4i..4i+3 read
// little-endian.
struct CryptKey {
  std::uint8_t bytes[16];
};
static_assert(sizeof(CryptKey) == 16);

// CRYPTOR_KEY_STACK is how deep, in bytes, the calls that handle key
// material go below the function that wipes the stack after them; measured
// with the tests' stack probe, with room to spare.
inline constexpr std::size_t CRYPTOR_KEY_STACK = 1024;

namespace cryptor_detail {
// derive_key_unwiped is derive_key without the wipe of the stack below it,
// for callers that wipe once after all they called.
constexpr void derive_key_unwiped(const std::uint8_t* key, std::int32_t key_len, CryptKey* out) {
  for (std::uint8_t& b : out->bytes)
    b = 0;
  if (key == nullptr || key_len <= 0) return;
  if (key_len > 16) {
    Md5State md5;
    md5_init(&md5);
    md5_update(&md5, key, key_len);
    md5_final(&md5, out->bytes);
    // The context holds the key's last bytes and the digest.
    if (!std::is_constant_evaluated()) secure_wipe(&md5, sizeof md5);
  } else {
    for (std::int32_t i = 0; i < key_len; ++i)
      out->bytes[i] = key[i];
  }
}
}  // namespace cryptor_detail

// derive_key makes the cipher key from key_len bytes at key: those bytes
// followed by zeros when key_len is 1 to 16, their MD5 digest when it is 17
// or more, and 16 zero bytes when key is null or key_len is zero or less.
// It is constexpr, so a key known when the code is compiled (the default
// key) derives in a constant expression by the same code.
constexpr void derive_key(const std::uint8_t* key, std::int32_t key_len, CryptKey* out) {
  cryptor_detail::derive_key_unwiped(key, key_len, out);
  // MD5's block function, out of line, leaves the key's words in the stack
  // below.
  if (!std::is_constant_evaluated() && key != nullptr && key_len > 16)
    secure_wipe_stack<CRYPTOR_KEY_STACK>();
}

// xxtea_encrypt_buffer copies in_len bytes to out, pads them with zeros to R,
// the next multiple of 4, and encrypts the R bytes in place under
// derive_key(key, key_len). One word (in_len 1 to 4) gets the cipher's own
// single-word mixing instead of XXTEA.
// Results, in the order they are tested: 0 when in is null or in_len is zero
// or less; CRYPTOR_E_ENCRYPT when R would not fit a signed 32-bit value (also
// for a null out); R for a null out (nothing written); CRYPTOR_E_ENCRYPT when
// out_cap < R; otherwise R.
[[nodiscard]] std::int32_t xxtea_encrypt_buffer(const std::uint8_t* in, std::int32_t in_len,
                                                const std::uint8_t* key, std::int32_t key_len,
                                                std::uint8_t* out, std::int32_t out_cap);

// xxtea_decrypt_buffer decrypts the in_len bytes at in into out (in place
// when out is in); the inverse of xxtea_encrypt_buffer on its R bytes.
// Returns in_len; 0 when in is null or in_len is zero or less;
// CRYPTOR_E_DECRYPT when in_len is not a multiple of 4 (also for a null out);
// in_len for a null out (nothing written); CRYPTOR_E_DECRYPT when
// out_cap < in_len.
[[nodiscard]] std::int32_t xxtea_decrypt_buffer(const std::uint8_t* in, std::int32_t in_len,
                                                const std::uint8_t* key, std::int32_t key_len,
                                                std::uint8_t* out, std::int32_t out_cap);

// cryptor_encrypt writes the ciphertext of the in_len bytes at in: T = R + 4
// bytes, R being in_len rounded up to a multiple of 4. Empty data is a
// success and gives 4 bytes.
// Results, in the order they are tested: -1 (not CRYPTOR_E_ENCRYPT) when
// in_len is negative or T would not fit a signed 32-bit value; T for a null
// out, whatever in is (nothing written); -1 when in is null with a positive
// in_len; -1 when out_cap < T; otherwise T. in may be null when in_len is 0.
[[nodiscard]] std::int32_t cryptor_encrypt(const std::uint8_t* in, std::int32_t in_len,
                                           const std::uint8_t* key, std::int32_t key_len,
                                           std::uint8_t* out, std::int32_t out_cap);

// cryptor_decrypt decrypts in_len bytes of ciphertext into out and returns the
// plaintext length L from the trailer; out[0..L-1] is the plaintext and a zero
// byte is written at out[L]. Returns 0 for a correctly decrypted empty
// plaintext: a success, though it looks like "nothing to do". Bytes between L
// and the trailer are not checked.
// Other results, in the order they are tested: 0 when in is null or in_len is
// zero or less; CRYPTOR_E_DECRYPT when in_len is not a multiple of 4; in_len
// for a null out (a size, not the plaintext length; nothing written);
// CRYPTOR_E_DECRYPT when out_cap < in_len; CRYPTOR_E_DECRYPT when the trailer
// is negative or more than in_len - 4, with out then holding the decrypted
// frame.
[[nodiscard]] std::int32_t cryptor_decrypt(const std::uint8_t* in, std::int32_t in_len,
                                           const std::uint8_t* key, std::int32_t key_len,
                                           std::uint8_t* out, std::int32_t out_cap);

// cryptor_decrypt_strict is cryptor_decrypt for frames that cryptor_encrypt
// can have written, and refuses the rest: with R = in_len - 4, the trailer L
// must lie in R - 3 .. R (L = 0 for a 4-byte ciphertext) and every byte from
// L to R - 1 must be zero. A wrong key then passes with odds below 2^-30 at
// every length (cryptor_decrypt: about (R + 1) / 2^32). Results and the size
// query are cryptor_decrypt's; a refused frame gives CRYPTOR_E_DECRYPT with
// all in_len bytes of out wiped to zero (in place, the ciphertext is gone
// too). The early refusals (length, capacity) write nothing, as there. The
// padding is checked without an exit that depends on its bytes; only the one
// accept-or-refuse decision branches.
[[nodiscard]] std::int32_t cryptor_decrypt_strict(const std::uint8_t* in, std::int32_t in_len,
                                                  const std::uint8_t* key, std::int32_t key_len,
                                                  std::uint8_t* out, std::int32_t out_cap);

// frame_bad_strict is the test of frame_length_strict on the words it reads
// of a decrypted frame whose body (all but the trailer) is body bytes: last,
// the body's last word (bytes body - 4 .. body - 1, little-endian; 0 for an
// empty body), and trailer. It returns 0 when cryptor_encrypt can have
// written the frame (trailer from body - 3 to body, every byte from trailer
// to body - 1 zero), else nonzero, and takes the same steps whatever the
// values, so its result is the one value to declassify.
constexpr std::uint32_t frame_bad_strict(std::uint32_t last, std::uint32_t trailer,
                                         std::uint32_t body) {
  // The zero bytes between the plaintext and the trailer: 0 to 3 in a frame
  // that cryptor_encrypt wrote, the top pad bytes of the last word. A
  // trailer above the body makes pad wrap to more than 3 for a body of 4
  // bytes or more; the second test covers the empty body. Once pad > 3 the
  // mask no longer matters, so it is taken of pad's low bits, and as a
  // 64-bit shift, which is defined for a pad of 0 too.
  const std::uint32_t pad = body - trailer;
  const auto mask = static_cast<std::uint32_t>(0xFFFFFFFFull << (32 - 8 * (pad & 3)));
  return static_cast<std::uint32_t>(pad > 3) | static_cast<std::uint32_t>(trailer > body) |
         (last & mask);
}

// frame_length and frame_length_strict read the decrypted frame of len
// bytes at frame (len a multiple of 4, at least 4) and return the plaintext
// length L that its trailer gives, or -1 for a frame that does not check:
// for frame_length, a trailer outside 0 .. len - 4 (cryptor_decrypt's rule);
// for frame_length_strict, a frame cryptor_encrypt cannot have written
// (cryptor_decrypt_strict's rule). They write nothing. The strict check
// takes the same steps whatever the padding bytes; only the decision and the
// accepted length branch.
[[nodiscard]] std::int32_t frame_length(const std::uint8_t* frame, std::int32_t len);
[[nodiscard]] std::int32_t frame_length_strict(const std::uint8_t* frame, std::int32_t len);

}  // namespace cryptor
