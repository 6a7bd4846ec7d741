// TEA, the Tiny Encryption Algorithm of Wheeler and Needham, run for 16
// cycles instead of the published 32: one 64-bit block under a 128-bit key.
// The block and the key are big-endian 32-bit words, whatever the host.
//
// Each cycle is a cycle of the published TEA, so the result equals the
// published algorithm's state after its 16th cycle; it is not the published
// 32-cycle ciphertext. The functions keep no state and use no table, so any
// number of threads may call them at once.
#pragma once

#include "base/cxx20.h"

#include <cstdint>

#include "base/byte_order.h"  // store_u32_be, which the block functions write with

namespace cryptor {

// TeaKey is the key as four words k[0] to k[3] (k0 to k3): word j is key
// bytes 4j to 4j + 3 read big-endian. A plain record owned by the caller.
struct TeaKey {
  std::uint32_t k[4];
};
static_assert(sizeof(TeaKey) == 16);

// tea_load_key fills out from the key_len bytes at key, cut to their first
// 16 or padded with zero bytes to 16. Long keys are cut, not hashed. A
// key_len of zero or less reads no byte (key may then be null) and gives the
// all-zero key. Every word of out is written.
void tea_load_key(const std::uint8_t* key, std::int32_t key_len, TeaKey* out);

// tea_encrypt_block encrypts the 8-byte block at in (L = bytes 0..3, R =
// bytes 4..7, big-endian) under key and writes the result to out the same
// way. in and out may be the same buffer: all 8 bytes and the four key words
// are read before the first byte is written. Any alignment.
void tea_encrypt_block(const std::uint8_t in[8], const TeaKey* key, std::uint8_t out[8]);

// tea_decrypt_block undoes tea_encrypt_block under the same key; the same
// layout and aliasing rules hold.
void tea_decrypt_block(const std::uint8_t in[8], const TeaKey* key, std::uint8_t out[8]);

}  // namespace cryptor
