// Internal to digest/: the block functions of SHA-1 and SHA-256 and the
// choice between them.
//
// A block function hashes count 64-byte blocks (count at least 1) into
// state->chain. With a data pointer it first copies each block at data
// into state->block, so
// that every byte still passes through block, which ends holding the last
// one; with a null data it hashes the block already in state->block, once
// (count is then 1). It leaves block_len at 0 and changes no other field.
// Every block function gives the same chain for the same blocks, so the
// choice never shows in a result or a context field.
#pragma once

#include <cstdint>
#include <cstring>

#include "digest/sha1.h"
#include "digest/sha256.h"

namespace cryptor {

namespace sha_detail {
// SHA256_K holds K0 to K63: the first 32 bits of the fractional parts of
// the cube roots of the first 64 primes. Aligned for the vector loads of the
// block functions with the CPU's instructions, which may read 32 bytes at a
// time.
alignas(32) inline constexpr std::uint32_t SHA256_K[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};
// next_block returns the block to hash: data's next one, copied into block
// first (data then moves past it), or with a null data the one already in
// block. The portable and the x86 block functions take their blocks so; the
// ARMv8 ones read data straight into vectors and store those into block.
[[gnu::always_inline]] inline const std::uint8_t* next_block(std::uint8_t* block,
                                                             const std::uint8_t*& data) {
  if (data != nullptr) {
    std::memcpy(block, data, 64);
    data += 64;
  }
  return block;
}
}  // namespace sha_detail

using Sha1Blocks = void (*)(Sha1State* state, const std::uint8_t* data, std::uint32_t count);
using Sha256Blocks = void (*)(Sha256State* state, const std::uint8_t* data, std::uint32_t count);

// sha1_blocks and sha256_blocks are the portable block functions, the steps
// of FIPS 180-4 in plain integer code. They run on every CPU.
void sha1_blocks(Sha1State* state, const std::uint8_t* data, std::uint32_t count);
void sha256_blocks(Sha256State* state, const std::uint8_t* data, std::uint32_t count);

// SHA_HAS_FAST_BLOCKS is true where this build has block functions with the
// CPU's SHA instructions: the ARMv8 ones on 32-bit ARM and AArch64, SHA-NI
// on x86 (32 and 64 bit). They may only run on a CPU whose cpu_features has
// CPU_SHA1 (for SHA-1) or CPU_SHA2 (for SHA-256).
#if defined(__arm__) || defined(__aarch64__)
inline constexpr bool SHA_HAS_FAST_BLOCKS = true;
void sha1_blocks_arm(Sha1State* state, const std::uint8_t* data, std::uint32_t count);
void sha256_blocks_arm(Sha256State* state, const std::uint8_t* data, std::uint32_t count);
#elif defined(__x86_64__) || defined(__i386__)
inline constexpr bool SHA_HAS_FAST_BLOCKS = true;
void sha1_blocks_x86(Sha1State* state, const std::uint8_t* data, std::uint32_t count);
void sha256_blocks_x86(Sha256State* state, const std::uint8_t* data, std::uint32_t count);
#else
inline constexpr bool SHA_HAS_FAST_BLOCKS = false;
#endif

// sha1_blocks_for and sha256_blocks_for return the block function for a
// CPU with the capability bits cpu_bits (from cpu_features): the one with
// the SHA instructions when the bits have them and the build has it, else
// the portable one.
Sha1Blocks sha1_blocks_for(std::uint32_t cpu_bits);
Sha256Blocks sha256_blocks_for(std::uint32_t cpu_bits);

}  // namespace cryptor
