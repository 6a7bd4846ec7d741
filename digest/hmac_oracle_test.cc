// HMAC-MD5, HMAC-SHA1 and HMAC-SHA256 against OpenSSL's HMAC: keys of 0, 1,
// 63, 64, 65 and 200 bytes around the block, random messages of edge
// lengths at odd addresses, one-shot and split across updates.
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "digest/hmac.h"
#include "testutil/digests.h"
#include "testutil/hex.h"
#include "testutil/rng.h"

namespace {

using testutil::to_hex;

struct Md5Peer : testutil::Md5Mac {
  static const EVP_MD* md() { return EVP_md5(); }
};

struct Sha1Peer : testutil::Sha1Mac {
  static const EVP_MD* md() { return EVP_sha1(); }
};

struct Sha256Peer : testutil::Sha256Mac {
  static const EVP_MD* md() { return EVP_sha256(); }
};

template <class Mac>
class HmacOracle : public ::testing::Test {};
using Variants = ::testing::Types<Md5Peer, Sha1Peer, Sha256Peer>;
TYPED_TEST_SUITE(HmacOracle, Variants);

constexpr std::int32_t KEY_LENGTHS[] = {0, 1, 63, 64, 65, 200};
constexpr std::int32_t MESSAGE_LENGTHS[] = {0, 1, 55, 56, 63, 64, 65, 119, 120, 3000};

TYPED_TEST(HmacOracle, RandomKeysAndMessages) {
  testutil::Rng rng;
  SCOPED_TRACE(rng.seed_note());
  for (std::int32_t key_len : KEY_LENGTHS) {
    for (std::int32_t len : MESSAGE_LENGTHS) {
      const std::size_t offset = rng.below(4);
      SCOPED_TRACE("key " + std::to_string(key_len) + " message " + std::to_string(len) +
                   " offset " + std::to_string(offset));
      const auto key = rng.bytes(static_cast<std::size_t>(key_len));
      const auto msg = rng.bytes(static_cast<std::size_t>(len));
      testutil::Misaligned key_at(key, 3 - offset);
      testutil::Misaligned msg_at(msg, offset);

      std::uint8_t want[EVP_MAX_MD_SIZE];
      unsigned want_len = 0;
      // OpenSSL refuses a null key pointer even with a length of 0.
      ASSERT_NE(
          HMAC(TypeParam::md(), key_at.data(), key_len, msg.data(), msg.size(), want, &want_len),
          nullptr);
      ASSERT_EQ(want_len, TypeParam::D);
      const std::string want_hex = to_hex({want, want_len});

      std::uint8_t out[TypeParam::D];
      TypeParam::once(msg_at.data(), len, key_at.data(), key_len, out);
      EXPECT_EQ(to_hex(out), want_hex);

      typename TypeParam::State s;
      TypeParam::init(&s, key_at.data(), key_len);
      std::int32_t done = 0;
      while (done < len) {
        const std::int32_t piece = std::min(static_cast<std::int32_t>(rng.below(130)), len - done);
        TypeParam::update(&s, msg_at.data() + done, piece);
        done += piece;
      }
      TypeParam::final(&s, key_at.data(), key_len, out);
      EXPECT_EQ(to_hex(out), want_hex);
    }
  }
}

}  // namespace
