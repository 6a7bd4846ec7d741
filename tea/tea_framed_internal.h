// Internal to the library and its own tools (the cryptor command): the TEA
// framed format of tea/tea_framed.h with the two things its public functions
// cannot give. tea_framed_decrypt answers 0 both for an empty plaintext and
// for a zero tail that does not check; and neither function works within
// one buffer, so a caller holding a large message needs a second of its
// size.
// Not installed; applications use tea/tea_framed.h.
#pragma once

#include <cstdint>

namespace cryptor {

// The result of tea_framed_decrypt_checked for a zero tail that does not
// check: a wrong key or a damaged ciphertext.
inline constexpr std::int32_t TEA_FRAMED_E_TAIL = -2;

// The least distance by which tea_framed_decrypt_checked's out may precede
// its in within one buffer: one block.
inline constexpr std::int32_t TEA_FRAMED_IN_PLACE_GAP = 8;

// tea_framed_head returns 3 + pad, the bytes of the frame before the
// plaintext of an n-byte message (header, fill and salt): 3 to 10. Like
// tea_framed_size it checks nothing.
std::int32_t tea_framed_head(std::int32_t n);

// tea_framed_encrypt_in_place encrypts in_len plaintext bytes that sit at
// buf + tea_framed_head(in_len) into the tea_framed_size(in_len) bytes from
// buf, which must have room for them. The result is what tea_framed_encrypt
// gives for a plaintext at buf + tea_framed_head(in_len), and so are the
// ciphertext bytes: the fill is seeded with that address. Returns -1 with
// nothing written for the lengths tea_framed_encrypt refuses.
[[nodiscard]] std::int32_t tea_framed_encrypt_in_place(std::uint8_t* buf, std::int32_t in_len,
                                                       const std::uint8_t* key,
                                                       std::int32_t key_len);

// tea_framed_decrypt_checked is tea_framed_decrypt, with two differences:
// a zero tail that does not check gives TEA_FRAMED_E_TAIL (out then holds
// plain_len unconfirmed bytes), so 0 means an empty plaintext and nothing
// else; and out may lie TEA_FRAMED_IN_PLACE_GAP or more bytes before in, in
// the same buffer (the plaintext is written behind the ciphertext still to
// be read). Otherwise in and out must not overlap. tea_framed_decrypt is
// this function with TEA_FRAMED_E_TAIL reported as 0.
[[nodiscard]] std::int32_t tea_framed_decrypt_checked(const std::uint8_t* in, std::int32_t in_len,
                                                      const std::uint8_t* key, std::int32_t key_len,
                                                      std::uint8_t* out, std::int32_t out_cap);

}  // namespace cryptor
