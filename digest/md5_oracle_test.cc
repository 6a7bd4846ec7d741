// MD5's 64-bit byte count against a preset OpenSSL context. The checks
// MD5 shares with SHA-1 and SHA-256 are in digest_oracle_test.cc.
#define OPENSSL_SUPPRESS_DEPRECATED  // MD5_CTX is the only way to preset a count
#include <openssl/md5.h>

#include <gtest/gtest.h>

#include <cstring>

#include "digest/md5.h"
#include "testutil/hex.h"

namespace {

using testutil::to_hex;

// A context that has hashed 2^32 - 16 bytes (preset, since hashing that many
// takes too long for a test) takes 100 more: the byte count carries into
// count_high and the bit length's high word gets the top bits of count_low.
// OpenSSL's context, preset to the same chain and bit count, is the oracle.
TEST(Md5Oracle, ByteCountCarriesPast32Bits) {
  const std::uint32_t preset = 0xFFFFFFF0u;
  const std::uint32_t chain[4] = {0x01234567, 0x89abcdef, 0xfedcba98, 0x76543210};
  std::uint8_t msg[100];
  for (std::size_t i = 0; i < sizeof msg; ++i)
    msg[i] = static_cast<std::uint8_t>(i);

  Md5State s;
  md5_init(&s);
  std::memcpy(s.chain, chain, sizeof chain);
  s.count_low = preset;
  md5_update(&s, msg, sizeof msg);
  EXPECT_EQ(s.count_high, 1u);  // 64 of the 100 bytes are hashed, and they carry
  std::uint8_t ours[16];
  md5_final(&s, ours);

  MD5_CTX ref;
  MD5_Init(&ref);
  ref.A = chain[0];
  ref.B = chain[1];
  ref.C = chain[2];
  ref.D = chain[3];
  ref.Nl = preset << 3;  // OpenSSL counts bits
  ref.Nh = preset >> 29;
  MD5_Update(&ref, msg, sizeof msg);
  std::uint8_t theirs[16];
  MD5_Final(theirs, &ref);

  EXPECT_EQ(to_hex(ours), to_hex(theirs));
}

}  // namespace
