// SHA-1 against OpenSSL's libcrypto: random messages of edge lengths, at odd
// addresses, split across updates; and the length limit against a preset
// OpenSSL context.
#define OPENSSL_SUPPRESS_DEPRECATED  // SHA_CTX is the only way to preset a count
#include <openssl/sha.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "digest/sha1.h"
#include "testutil/hex.h"
#include "testutil/rng.h"

namespace {

using testutil::to_hex;

std::string openssl_sha1(const std::uint8_t* data, std::size_t len) {
  std::uint8_t out[20];
  SHA1(data, len, out);
  return to_hex(out);
}

constexpr std::int32_t EDGE_LENGTHS[] = {0,  1,   3,   4,   5,   55,  56,   57,   63,  64,
                                         65, 119, 120, 127, 128, 129, 1000, 4096, 5000};

TEST(Sha1Oracle, RandomMessagesSplitAndMisaligned) {
  testutil::Rng rng;
  SCOPED_TRACE(rng.seed_note());
  for (std::int32_t len : EDGE_LENGTHS) {
    for (std::size_t offset = 0; offset < 4; ++offset) {
      SCOPED_TRACE("len " + std::to_string(len) + " offset " + std::to_string(offset));
      const auto msg = rng.bytes(static_cast<std::size_t>(len));
      testutil::Misaligned at(msg, offset);
      const std::string want = openssl_sha1(msg.data(), msg.size());

      std::uint8_t out[20];
      sha1_digest(at.data(), len, out);
      EXPECT_EQ(to_hex(out), want);

      // Random pieces, with 0, 1, 63, 64 and 65 among them.
      constexpr std::int32_t EDGE_PIECES[] = {0, 1, 63, 64, 65};
      Sha1State s;
      sha1_init(&s);
      std::int32_t done = 0;
      while (done < len) {
        std::int32_t piece = rng.below(2) == 0 ? EDGE_PIECES[rng.below(5)]
                                               : static_cast<std::int32_t>(rng.below(150));
        piece = std::min(piece, len - done);
        sha1_update(&s, at.data() + done, piece);
        done += piece;
      }
      sha1_final(&s, out);
      EXPECT_EQ(to_hex(out), want);
    }
  }
}

TEST(Sha1Oracle, EverySplitPointOfOneMessage) {
  testutil::Rng rng;
  SCOPED_TRACE(rng.seed_note());
  const auto msg = rng.bytes(200);
  const std::string want = openssl_sha1(msg.data(), msg.size());
  for (std::int32_t k = 0; k <= 200; ++k) {
    SCOPED_TRACE(k);
    Sha1State s;
    sha1_init(&s);
    sha1_update(&s, msg.data(), k);
    sha1_update(&s, msg.data() + k, 200 - k);
    std::uint8_t out[20];
    sha1_final(&s, out);
    ASSERT_EQ(to_hex(out), want);
  }
}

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
