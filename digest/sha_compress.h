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

#include "digest/sha1.h"
#include "digest/sha256.h"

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
