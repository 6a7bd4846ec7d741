// MD5 message digest (RFC 1321): streaming over a caller-owned context and in
// one call. Message words and the digest are little-endian, as the RFC says.
//
// A context goes md5_init, any number of md5_update, then md5_final. After
// md5_final it holds no message: md5_init it again before hashing another.
#pragma once

#include <cstdint>

inline constexpr std::int32_t MD5_BLOCK_LEN = 64;
inline constexpr std::int32_t MD5_DIGEST_LEN = 16;

// Md5State is the streaming context. It points nowhere, so it may live on
// the stack and be copied.
struct Md5State {
  std::uint32_t chain[4];  // A, B, C, D; the digest after md5_final
  std::uint32_t count_low;  // bytes hashed so far, low word
  std::uint32_t count_high;  // bytes hashed so far, high word
  std::uint32_t pending_len;  // 0 to 64 between calls
  std::uint8_t pending[128];  // bytes waiting; md5_final pads here
};

// md5_init starts a new message: the RFC's initial chain, a zero count and
// nothing pending. The bytes of pending are left as they are.
void md5_init(Md5State* state);

// md5_update appends len bytes at data to the message. A len of zero or less
// adds nothing and data is not read. Up to 64 bytes may stay pending; whole
// blocks are hashed straight from data. data may be at any address.
void md5_update(Md5State* state, const std::uint8_t* data, std::int32_t len);

// md5_final pads the message, hashes the last one or two blocks and writes
// the 16-byte digest to out. The context is not reset.
void md5_final(Md5State* state, std::uint8_t out[16]);

// md5_digest writes to out the digest of the len bytes at data, using a
// context of its own; a len of zero or less gives the digest of the empty
// message.
void md5_digest(const std::uint8_t* data, std::int32_t len, std::uint8_t out[16]);
