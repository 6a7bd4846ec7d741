// SHA-1 at its length limit against a preset OpenSSL context. The checks
// SHA-1 shares with MD5 and SHA-256 are in digest_oracle_test.cc.
#define OPENSSL_SUPPRESS_DEPRECATED  // SHA_CTX is the only way to preset a count
#include <openssl/sha.h>

#include <gtest/gtest.h>

#include <string>

#include "digest/sha1.h"
#include "testutil/hex.h"
#include "testutil/rng.h"

using namespace cryptor;  // the library's C++ API

namespace {

using testutil::to_hex;

// At the length limit the block that wraps the bit count is hashed, the
// bytes after it are dropped and the final padding carries the wrapped count
// of 0. OpenSSL's context, preset to the same count and given only the bytes
// up to the limit, wraps its count the same way.
TEST(Sha1Oracle, LengthLimitHashesTheWrappingBlockAndDropsTheRest) {
  testutil::Rng rng;
  SCOPED_TRACE(rng.seed_note());
  const auto msg = rng.bytes(70);

  Sha1State s;
  sha1_init(&s);
  s.bits_high = 0xFFFFFFFF;
  s.bits_low = 0xFFFFFE00;  // 512 bits short of 2^64
  sha1_update(&s, msg.data(), 70);
  EXPECT_EQ(s.overflowed, 1);
  std::uint8_t ours[20];
  sha1_final(&s, ours);

  SHA_CTX ref;
  SHA1_Init(&ref);
  ref.Nh = 0xFFFFFFFF;
  ref.Nl = 0xFFFFFE00;
  SHA1_Update(&ref, msg.data(), 64);
  std::uint8_t theirs[20];
  SHA1_Final(theirs, &ref);

  EXPECT_EQ(to_hex(ours), to_hex(theirs));
}

}  // namespace
