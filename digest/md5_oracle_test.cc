// MD5 against OpenSSL's libcrypto: random messages of edge lengths, at odd
// addresses, split across updates at random points.
#define OPENSSL_SUPPRESS_DEPRECATED  // MD5_CTX is the only way to preset a count
#include <openssl/md5.h>

#include <gtest/gtest.h>

#include <cstring>

#include "digest/md5.h"
#include "testutil/hex.h"
#include "testutil/rng.h"

namespace {

using testutil::to_hex;

std::string openssl_md5(const std::uint8_t* data, std::size_t len) {
  std::uint8_t out[16];
  MD5(data, len, out);
  return to_hex(out);
}

constexpr std::int32_t EDGE_LENGTHS[] = {0,  1,   3,   4,   5,   55,  56,   57,   63,  64,
                                         65, 119, 120, 127, 128, 129, 1000, 4096, 5000};

TEST(Md5Oracle, RandomMessagesSplitAndMisaligned) {
  testutil::Rng rng;
  SCOPED_TRACE(rng.seed_note());
  for (std::int32_t len : EDGE_LENGTHS) {
    for (std::size_t offset = 0; offset < 4; ++offset) {
      SCOPED_TRACE("len " + std::to_string(len) + " offset " + std::to_string(offset));
      const auto msg = rng.bytes(static_cast<std::size_t>(len));
      testutil::Misaligned at(msg, offset);
      const std::string want = openssl_md5(msg.data(), msg.size());

      std::uint8_t out[16];
      md5_digest(at.data(), len, out);
      EXPECT_EQ(to_hex(out), want);

      // The same message in random pieces, some of them whole blocks.
      Md5State s;
      md5_init(&s);
      std::int32_t done = 0;
      while (done < len) {
        std::int32_t piece = rng.below(3) == 0 ? 64 * static_cast<std::int32_t>(rng.below(3))
                                               : static_cast<std::int32_t>(rng.below(150));
        piece = std::min(piece, len - done);
        md5_update(&s, at.data() + done, piece);
        done += piece;
      }
      md5_final(&s, out);
      EXPECT_EQ(to_hex(out), want);
    }
  }
}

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
