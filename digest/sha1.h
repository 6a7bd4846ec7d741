// SHA-1 message digest (FIPS 180-4) over a caller-owned context, and in one
// call. Message words and the digest are big-endian.
//
// A context goes sha1_init, any number of sha1_update, then sha1_final once
// or more. Every byte passes through block, copied there in runs; no block
// is hashed straight from the caller's buffer. The bit count is 64 bits
// wide, so a message holds at most 2^61 - 1 bytes; see sha1_update for what
// happens at the limit.
#pragma once

#include "base/cxx20.h"

#include <cstdint>

namespace cryptor {

inline constexpr std::int32_t SHA1_BLOCK_LEN = 64;
inline constexpr std::int32_t SHA1_DIGEST_LEN = 20;

// Sha1State is the streaming context. It points nowhere, so it may live on
// the stack and be copied.
struct Sha1State {
  std::uint32_t chain[5];  // H0 to H4; the digest after sha1_final
  std::uint32_t bits_low;  // message bits taken in, low word
  std::uint32_t bits_high;  // message bits taken in, high word
  std::int32_t block_len;  // bytes waiting in block, 0 to 63 between calls
  std::uint8_t block[64];  // the block being filled; the padding is built here
  std::int32_t finished;  // 1 once sha1_final has padded the message
  std::int32_t overflowed;  // 1 once the bit count has wrapped past 2^64 - 1
};

// sha1_init starts a new message in any state, fresh memory included: the
// initial hash value, a zero bit count, nothing waiting, finished and
// overflowed 0. The bytes of block are left as they are.
void sha1_init(Sha1State* state);

// sha1_update appends len bytes at data to the message. Every field of the
// context then reads as if the bytes had entered block one at a time, each
// adding 8 to the bit count; a block is hashed as soon as its 64th byte
// arrives. A len of zero or less adds nothing and data is not read. data may
// be at any address.
//
// It does not look at finished: after sha1_final the bytes go into a block
// again, the bit count restarts from 0 and each full block is hashed into the
// chain without padding, so a later sha1_final writes that chain.
//
// The byte that wraps the bit count sets overflowed; the block it completes
// is still hashed. Every byte after it is dropped, and sha1_final then pads
// with the wrapped count, which is no longer the SHA-1 of the message.
void sha1_update(Sha1State* state, const std::uint8_t* data, std::int32_t len);

// sha1_final pads and hashes the rest of the message the first time it is
// called after sha1_init, leaving block, block_len and the bit count at 0
// and finished at 1. Every call writes the 20 bytes of the chain to out, so
// a second call writes the same digest again.
void sha1_final(Sha1State* state, std::uint8_t out[20]);

// sha1_digest writes to out the digest of the len bytes at data, using a
// context of its own; a len of zero or less gives the digest of the empty
// message and data is not read.
void sha1_digest(const std::uint8_t* data, std::int32_t len, std::uint8_t out[20]);

}  // namespace cryptor
