// The TEA framed format: a byte string of any length framed and encrypted as
// chained 8-byte blocks of the 16-cycle TEA in tea/tea.h, keyed with
// tea_load_key (only the first 16 key bytes count; shorter keys are padded
// with zeros).
//
// The stream of an n-byte plaintext, n + pad + 10 bytes, a multiple of 8:
//   byte 0              header: pad in bits 2..0, fill-generator bits in 7..3
//   bytes 1..pad        fill: pad bytes (0 to 7) from the fill generator
//   next 2 bytes        salt, from the fill generator
//   next n bytes        the plaintext
//   last 7 bytes        zero tail, the check on decryption
// pad is the number from 0 to 7 that makes the length a multiple of 8. The
// ciphertext is exactly as long as the stream and carries nothing else.
//
// Chaining, with C(-1) and X(-1) eight zero bytes, E and D the block cipher:
//   encryption  X(i) = P(i) ^ C(i-1),  C(i) = E(X(i)) ^ X(i-1)
//   decryption  X(i) = D(C(i) ^ X(i-1)),  P(i) = X(i) ^ C(i-1)
//
// The fill generator lives for one encryption: state = state * 214013 +
// 2531011 (mod 2^32), each draw giving bits 16..30 of the new state. It is
// seeded with the low 32 bits of the address of the plaintext and with
// nothing else, so the same plaintext at the same address under the same key
// always encrypts to the same ciphertext. It supplies, in this order, the
// header's upper bits (draw & 0xF8), the fill bytes and the two salt bytes
// (draw & 0xFF each).
//
// in and out must not overlap, except where a function below says so: the
// in-place forms let a caller hold a large message in one buffer. Nothing
// allocates or keeps state between
// calls, so any number of threads may call at once.
#pragma once

#include "base/cxx20.h"

#include <cstdint>

namespace cryptor {

// tea_framed_size returns (n + 17) & ~7, the framed size of n plaintext
// bytes: n + 10 rounded up to a multiple of 8, at least 16. It checks
// nothing; for a negative n or one above 2^31 - 18 its result means nothing.
std::int32_t tea_framed_size(std::int32_t n);

// tea_framed_encrypt frames the in_len bytes at in and writes the ciphertext,
// tea_framed_size(in_len) bytes, to out, which must have room for them (there
// is no capacity argument). Each block is written to out as it completes,
// ahead of the input bytes it follows. in may be null when in_len is 0.
// Returns tea_framed_size(in_len), at least 16; -1 with nothing written and
// nothing read when in_len is negative or above 2^31 - 18 (the framed size
// would not fit a signed 32-bit length).
[[nodiscard]] std::int32_t tea_framed_encrypt(const std::uint8_t* in, std::int32_t in_len,
                                              const std::uint8_t* key, std::int32_t key_len,
                                              std::uint8_t* out);

// The most bytes a frame draws from the fill generator: the header's, 7
// fill bytes and the 2 salt bytes.
inline constexpr std::int32_t TEA_FRAMED_DRAWS = 10;

// tea_framed_encrypt_drawn is tea_framed_encrypt with the fill generator's
// draws given: draws[0]'s upper five bits become the header's, and the next
// pad + 2 bytes the fill and the salt, in stream order (tea_framed_head(in_len)
// bytes in all; the rest of draws is not read). A caller that takes them
// from a random source gets ciphertexts that say nothing of its memory.
[[nodiscard]] std::int32_t tea_framed_encrypt_drawn(const std::uint8_t* in, std::int32_t in_len,
                                                    const std::uint8_t* key, std::int32_t key_len,
                                                    const std::uint8_t draws[TEA_FRAMED_DRAWS],
                                                    std::uint8_t* out);

// tea_framed_decrypt decrypts the in_len ciphertext bytes at in and writes
// the plaintext, plain_len = in_len - pad - 10 bytes, to out, which has room
// for out_cap bytes. The header's upper bits, the fill and the salt are not
// examined. Results, in the order they are tested:
//   -1  in_len is not a multiple of 8 or is below 16 (negative included);
//       out untouched
//   -1  out_cap < plain_len; out untouched
//   -1  plain_len is negative (a 16-byte ciphertext whose header says pad
//       7); out untouched
//    0  a byte of the zero tail is not 0: a wrong key or a damaged
//       ciphertext. out then holds plain_len bytes that no check confirmed
//   plain_len otherwise, which is 0 for an empty plaintext
// So 0 is either a failed tail check or a correct empty plaintext; the
// result alone does not tell them apart. Never reads beyond in_len bytes.
[[nodiscard]] std::int32_t tea_framed_decrypt(const std::uint8_t* in, std::int32_t in_len,
                                              const std::uint8_t* key, std::int32_t key_len,
                                              std::uint8_t* out, std::int32_t out_cap);

// tea_framed_decrypt answers 0 both for an empty plaintext and for a zero
// tail that does not check, and neither tea_framed_encrypt nor
// tea_framed_decrypt works within one buffer; the functions below give both.

// The result of tea_framed_decrypt_checked for a zero tail that does not
// check: a wrong key or a damaged ciphertext.
inline constexpr std::int32_t TEA_FRAMED_E_TAIL = -2;

// The results of tea_framed_decrypt_checked for a header whose fill count
// leaves no room for a plaintext (a wrong key or damaged data), and for an
// out_cap below the plaintext's length. Both write nothing.
inline constexpr std::int32_t TEA_FRAMED_E_HEAD = -3;
inline constexpr std::int32_t TEA_FRAMED_E_SPACE = -4;

// The least distance by which tea_framed_decrypt_checked's out may precede
// its in within one buffer: one block.
inline constexpr std::int32_t TEA_FRAMED_IN_PLACE_GAP = 8;

// tea_framed_head returns 3 + pad, the bytes of the frame before the
// plaintext of an n-byte message (header, fill and salt): 3 to 10. Like
// tea_framed_size it checks nothing.
std::int32_t tea_framed_head(std::int32_t n);

// tea_framed_encrypt_in_place encrypts in_len plaintext bytes that sit at
// buf + tea_framed_head(in_len) into the tea_framed_size(in_len) bytes from
// buf, which must have room for them. With a null draws, the result is what
// tea_framed_encrypt gives for a plaintext at buf + tea_framed_head(in_len),
// and so are the ciphertext bytes: the fill is seeded with that address;
// otherwise they are tea_framed_encrypt_drawn's with those draws. Returns -1
// with nothing written for the lengths tea_framed_encrypt refuses.
[[nodiscard]] std::int32_t tea_framed_encrypt_in_place(std::uint8_t* buf, std::int32_t in_len,
                                                       const std::uint8_t* key,
                                                       std::int32_t key_len,
                                                       const std::uint8_t* draws);

// tea_framed_decrypt_checked is tea_framed_decrypt, with two differences:
// each refusal has its own result (-1 for in_len, TEA_FRAMED_E_HEAD,
// TEA_FRAMED_E_SPACE, and TEA_FRAMED_E_TAIL for a zero tail that does not
// check, out then holding plain_len unconfirmed bytes), so 0 means an empty
// plaintext and nothing else; and out may lie TEA_FRAMED_IN_PLACE_GAP or more bytes before in, in
// the same buffer (the plaintext is written behind the ciphertext still to
// be read). Otherwise in and out must not overlap. tea_framed_decrypt is
// this function with TEA_FRAMED_E_TAIL reported as 0 and the other refusals
// as -1.
[[nodiscard]] std::int32_t tea_framed_decrypt_checked(const std::uint8_t* in, std::int32_t in_len,
                                                      const std::uint8_t* key, std::int32_t key_len,
                                                      std::uint8_t* out, std::int32_t out_cap);

}  // namespace cryptor
