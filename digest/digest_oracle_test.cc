// MD5, SHA-1 and SHA-256 against OpenSSL's libcrypto: random messages of edge
// lengths at odd addresses, in one call and split across updates at random
// points, and one message split at every point.
#include <openssl/evp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "testutil/digests.h"
#include "testutil/hex.h"
#include "testutil/rng.h"

using namespace cryptor;  // the library's C++ API

namespace {

using testutil::to_hex;

// Each hash with OpenSSL's digest of the same name.
struct Md5Peer : testutil::Md5Hash {
  static const EVP_MD* md() { return EVP_md5(); }
};
struct Sha1Peer : testutil::Sha1Hash {
  static const EVP_MD* md() { return EVP_sha1(); }
};
struct Sha256Peer : testutil::Sha256Hash {
  static const EVP_MD* md() { return EVP_sha256(); }
};

template <class Hash>
class DigestOracle : public ::testing::Test {};
using Peers = ::testing::Types<Md5Peer, Sha1Peer, Sha256Peer>;
TYPED_TEST_SUITE(DigestOracle, Peers);

template <class Hash>
std::string openssl_hex(const std::vector<std::uint8_t>& msg) {
  std::uint8_t out[EVP_MAX_MD_SIZE];
  unsigned out_len = 0;
  EXPECT_EQ(EVP_Digest(msg.data(), msg.size(), out, &out_len, Hash::md(), nullptr), 1);
  EXPECT_EQ(out_len, static_cast<unsigned>(Hash::OUT));
  return to_hex({out, out_len});
}

constexpr std::int32_t EDGE_LENGTHS[] = {0,  1,   3,   4,   5,   55,  56,   57,   63,  64,
                                         65, 119, 120, 127, 128, 129, 1000, 4096, 5000};

TYPED_TEST(DigestOracle, RandomMessagesSplitAndMisaligned) {
  testutil::Rng rng;
  SCOPED_TRACE(rng.seed_note());
  for (std::int32_t len : EDGE_LENGTHS) {
    for (std::size_t offset = 0; offset < 4; ++offset) {
      SCOPED_TRACE("len " + std::to_string(len) + " offset " + std::to_string(offset));
      const auto msg = rng.bytes(static_cast<std::size_t>(len));
      testutil::Misaligned at(msg, offset);
      const std::string want = openssl_hex<TypeParam>(msg);

      std::uint8_t out[TypeParam::OUT];
      TypeParam::digest(at.data(), len, out);
      EXPECT_EQ(to_hex(out), want);

      // Random pieces, with empty pieces, whole blocks and pieces a byte
      // either side of a block among them.
      constexpr std::int32_t EDGE_PIECES[] = {0, 1, 63, 64, 65, 128};
      typename TypeParam::State s;
      TypeParam::init(&s);
      std::int32_t done = 0;
      while (done < len) {
        std::int32_t piece = rng.below(2) == 0 ? EDGE_PIECES[rng.below(6)]
                                               : static_cast<std::int32_t>(rng.below(150));
        piece = std::min(piece, len - done);
        TypeParam::update(&s, at.data() + done, piece);
        done += piece;
      }
      TypeParam::final(&s, out);
      EXPECT_EQ(to_hex(out), want);
    }
  }
}

TYPED_TEST(DigestOracle, EverySplitPointOfOneMessage) {
  testutil::Rng rng;
  SCOPED_TRACE(rng.seed_note());
  const auto msg = rng.bytes(200);
  const std::string want = openssl_hex<TypeParam>(msg);
  for (std::int32_t k = 0; k <= 200; ++k) {
    SCOPED_TRACE(k);
    typename TypeParam::State s;
    TypeParam::init(&s);
    TypeParam::update(&s, msg.data(), k);
    TypeParam::update(&s, msg.data() + k, 200 - k);
    std::uint8_t out[TypeParam::OUT];
    TypeParam::final(&s, out);
    ASSERT_EQ(to_hex(out), want);
  }
}

}  // namespace
