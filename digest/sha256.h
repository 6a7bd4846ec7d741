// SHA-256 message digest (FIPS 180-4), streaming over a caller-owned context;
// there is no one-shot form. Message words and the digest are big-endian.
//
// A context goes sha256_init, any number of sha256_update, then sha256_final
// once or more. Every byte passes through block, copied there in runs; no
// block is hashed straight from the caller's buffer. The bit count is 64
// bits wide, so a message holds at most 2^61 - 1 bytes; see sha256_update for
// what happens at the limit.
#pragma once

#include "base/cxx20.h"

#include <cstdint>

namespace cryptor {

inline constexpr std::int32_t SHA256_BLOCK_LEN = 64;
inline constexpr std::int32_t SHA256_DIGEST_LEN = 32;

// Sha256State is the streaming context, laid out like Sha1State with eight
// chaining words. It points nowhere, so it may live on the stack and be
// copied.
struct Sha256State {
  std::uint32_t chain[8];  // H0 to H7; the digest after sha256_final
  std::uint32_t bits_low;  // message bits taken in, low word
  std::uint32_t bits_high;  // message bits taken in, high word
  std::int32_t block_len;  // bytes waiting in block, 0 to 63 (64 only at the limit)
  std::uint8_t block[64];  // the block being filled; the padding is built here
  std::int32_t finished;  // 1 once sha256_final has padded the message
  std::int32_t overflowed;  // 1 once the bit count has wrapped past 2^64 - 1
};

// sha256_init starts a new message in any state, fresh memory included: the
// initial hash value, a zero bit count, nothing waiting, finished and
// overflowed 0. The bytes of block are left as they are.
void sha256_init(Sha256State* state);

// sha256_update appends len bytes at data to the message. Every field of the
// context then reads as if the bytes had entered block one at a time, each
// adding 8 to the bit count; a block is hashed as soon as its 64th byte
// arrives. A len of zero or less adds nothing and data is not read. data may
// be at any address.
//
// It does not look at finished: after sha256_final the bytes go into a block
// again, the bit count restarts from 0 and each full block is hashed into the
// chain without padding, so a later sha256_final writes that chain.
//
// The byte that wraps the bit count sets overflowed and is stored as the
// 64th byte of block, but that block is not hashed: block_len stays 64 and
// the chain keeps its value. Every byte after it is dropped.
void sha256_update(Sha256State* state, const std::uint8_t* data, std::int32_t len);

// sha256_final pads and hashes the rest of the message the first time it is
// called after sha256_init, leaving block, block_len and the bit count at 0
// and finished at 1. Every call writes the 32 bytes of the chain to out, so
// a second call writes the same digest again.
//
// On a context that has overflowed it pads nothing and changes nothing: the
// full block has no room for the padding, and no message shorter than 2^61
// bytes gets there. It writes the chain as it stands.
void sha256_final(Sha256State* state, std::uint8_t out[32]);

}  // namespace cryptor
