// SHA-256 against OpenSSL's libcrypto: random messages of edge lengths, at
// odd addresses, split across updates.
#include <openssl/sha.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "digest/sha256.h"
#include "testutil/hex.h"
#include "testutil/rng.h"

namespace {

using testutil::to_hex;

std::string openssl_sha256(const std::uint8_t* data, std::size_t len) {
  std::uint8_t out[32];
  SHA256(data, len, out);
  return to_hex(out);
}

// Padding needs 9 bytes, so 55 is the longest message that fits one block (55 + 9 = 64) and 56
// takes a second; 119 and 120 are the same edge one block later.
constexpr std::int32_t EDGE_LENGTHS[] = {0,  1,   3,   4,   5,   55,  56,   57,   63,  64,
                                         65, 119, 120, 127, 128, 129, 1000, 4096, 5000};

TEST(Sha256Oracle, RandomMessagesSplitAndMisaligned) {
  testutil::Rng rng;
  SCOPED_TRACE(rng.seed_note());
  for (std::int32_t len : EDGE_LENGTHS) {
    for (std::size_t offset = 0; offset < 4; ++offset) {
      SCOPED_TRACE("len " + std::to_string(len) + " offset " + std::to_string(offset));
      const auto msg = rng.bytes(static_cast<std::size_t>(len));
      testutil::Misaligned at(msg, offset);
      // The reference hashes msg itself, while the code under test reads the shifted copy.
      const std::string want = openssl_sha256(msg.data(), msg.size());

      std::uint8_t out[32];
      Sha256State s;
      sha256_init(&s);
      sha256_update(&s, at.data(), len);
      sha256_final(&s, out);
      EXPECT_EQ(to_hex(out), want);

      // Random pieces, with 0, 1, 63, 64 and 65 among them.
      constexpr std::int32_t EDGE_PIECES[] = {0, 1, 63, 64, 65};
      // The context was finished above; without a new init the bytes would continue the old chain
      // and final would not pad.
      sha256_init(&s);
      std::int32_t done = 0;
      while (done < len) {
        std::int32_t piece = rng.below(2) == 0 ? EDGE_PIECES[rng.below(5)]
                                               : static_cast<std::int32_t>(rng.below(150));
        // Keeps the last piece inside the message. A piece of 0 makes no progress, and the loop
        // just draws again.
        piece = std::min(piece, len - done);
        sha256_update(&s, at.data() + done, piece);
        done += piece;
      }
      sha256_final(&s, out);
      EXPECT_EQ(to_hex(out), want);
    }
  }
}

TEST(Sha256Oracle, EverySplitPointOfOneMessage) {
  testutil::Rng rng;
  SCOPED_TRACE(rng.seed_note());
  const auto msg = rng.bytes(200);
  const std::string want = openssl_sha256(msg.data(), msg.size());
  // The ends 0 and 200 make one of the two updates empty; k = 64, 128 and 192 split exactly
  // between blocks.
  for (std::int32_t k = 0; k <= 200; ++k) {
    SCOPED_TRACE(k);
    Sha256State s;
    sha256_init(&s);
    sha256_update(&s, msg.data(), k);
    sha256_update(&s, msg.data() + k, 200 - k);
    std::uint8_t out[32];
    sha256_final(&s, out);
    // Stops at the first bad split, as one fault could otherwise repeat for up to 201 values of k.
    ASSERT_EQ(to_hex(out), want);
  }
}

}  // namespace
