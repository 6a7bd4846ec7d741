// MD5's 64-bit byte count against a preset OpenSSL context. The checks
// MD5 shares with SHA-1 and SHA-256 are in digest_oracle_test.cc.
#define OPENSSL_SUPPRESS_DEPRECATED  // MD5_CTX is the only way to preset a count
#include <openssl/md5.h>

#include <gtest/gtest.h>

#include <cstring>

#include "digest/md5.h"
#include "testutil/hex.h"

using namespace cryptor;  // the library's C++ API

namespace {

using testutil::to_hex;

// A context preset to have hashed some bytes already (hashing that many takes
// too long for a test) takes 100 more, and OpenSSL's context, preset to the
// same chain and bit count, is the oracle. The bit length that final appends
// is the byte count times 8: its high word takes count_high and the top three
// bits of count_low.
struct CountCase {
  const char* what;
  std::uint32_t preset;  // bytes already hashed
  std::uint32_t count_high;  // after the 100 bytes
};
constexpr CountCase COUNT_CASES[] = {
    {"2^32 - 16: the byte count carries into count_high", 0xFFFFFFF0u, 1},
    {"2^30 - 16: count_low ends at 0x40000054, bit length high word 2", 0x3FFFFFF0u, 0},
    {"7 * 2^29: count_low's top three bits all set", 0xE0000000u, 0},
};

TEST(Md5Oracle, ByteCountBeyond32BitsOfBitLength) {
  const std::uint32_t chain[4] = {0x01234567, 0x89abcdef, 0xfedcba98, 0x76543210};
  std::uint8_t msg[100];
  for (std::size_t i = 0; i < sizeof msg; ++i)
    msg[i] = static_cast<std::uint8_t>(i);

  for (const auto& c : COUNT_CASES) {
    SCOPED_TRACE(c.what);
    Md5State s;
    md5_init(&s);
    std::memcpy(s.chain, chain, sizeof chain);
    s.count_low = c.preset;
    md5_update(&s, msg, sizeof msg);
    EXPECT_EQ(s.count_high, c.count_high);  // 64 of the 100 bytes are hashed
    std::uint8_t ours[16];
    md5_final(&s, ours);

    MD5_CTX ref;
    MD5_Init(&ref);
    ref.A = chain[0];
    ref.B = chain[1];
    ref.C = chain[2];
    ref.D = chain[3];
    ref.Nl = c.preset << 3;  // OpenSSL counts bits
    ref.Nh = c.preset >> 29;
    MD5_Update(&ref, msg, sizeof msg);
    std::uint8_t theirs[16];
    MD5_Final(theirs, &ref);

    EXPECT_EQ(to_hex(ours), to_hex(theirs));
  }
}

}  // namespace
