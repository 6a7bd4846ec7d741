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
#include "testutil/stack_probe.h"

using namespace cryptor;  // the library's C++ API

namespace {

using testutil::to_hex;

struct Md5Peer : testutil::Md5Mac {
  static constexpr auto start_pads = hmac_md5_start_pads;
  static constexpr auto finish_pads = hmac_md5_finish_pads;
  static const EVP_MD* md() { return EVP_md5(); }
};

struct Sha1Peer : testutil::Sha1Mac {
  static constexpr auto start_pads = hmac_sha1_start_pads;
  static constexpr auto finish_pads = hmac_sha1_finish_pads;
  static const EVP_MD* md() { return EVP_sha1(); }
};

struct Sha256Peer : testutil::Sha256Mac {
  static constexpr auto start_pads = hmac_sha256_start_pads;
  static constexpr auto finish_pads = hmac_sha256_finish_pads;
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

// out on the key, HMAC_DRBG's K = HMAC(K, ...): random keys of 20 bytes and
// of 100 (hashed first, and read again for the outer pad), through the
// one-shot, init/update/final and the kept pads, against OpenSSL's HMAC of
// a copy of the key.
TYPED_TEST(HmacOracle, OutOnTheKey) {
  testutil::Rng rng;
  SCOPED_TRACE(rng.seed_note());
  const auto msg = rng.bytes(77);
  const auto msg_len = static_cast<std::int32_t>(msg.size());
  for (std::int32_t key_len : {20, 100}) {
    SCOPED_TRACE(key_len);
    const auto key = rng.bytes(static_cast<std::size_t>(key_len));
    std::uint8_t want[EVP_MAX_MD_SIZE];
    unsigned want_len = 0;
    ASSERT_NE(HMAC(TypeParam::md(), key.data(), key_len, msg.data(), msg.size(), want, &want_len),
              nullptr);
    const std::string want_hex = to_hex({want, want_len});
    const std::size_t buf_len = std::max(key.size(), TypeParam::D);
    auto fresh = [&] {
      auto buf = key;
      buf.resize(buf_len);
      return buf;
    };

    auto buf = fresh();
    TypeParam::once(msg.data(), msg_len, buf.data(), key_len, buf.data());
    EXPECT_EQ(to_hex({buf.data(), TypeParam::D}), want_hex) << "one-shot";

    buf = fresh();
    typename TypeParam::State s;
    TypeParam::init(&s, buf.data(), key_len);
    TypeParam::update(&s, msg.data(), msg_len);
    TypeParam::final(&s, buf.data(), key_len, buf.data());
    EXPECT_EQ(to_hex({buf.data(), TypeParam::D}), want_hex) << "final";

    buf = fresh();
    typename TypeParam::State inner, outer;
    TypeParam::start_pads(&inner, &outer, buf.data(), key_len);
    TypeParam::update(&inner, msg.data(), msg_len);
    TypeParam::finish_pads(&inner, &outer, buf.data());
    EXPECT_EQ(to_hex({buf.data(), TypeParam::D}), want_hex) << "pads";
  }
}

// An HMAC leaves neither key block nor the inner digest on its stack, with
// a key shorter than the block and one that is hashed first. The expected
// blocks and the inner digest come from OpenSSL's hash.
TYPED_TEST(HmacOracle, LeavesNoKeyOnTheStack) {
  using Bytes = std::vector<std::uint8_t>;
  using testutil::stack_after;
  using testutil::stack_traces;
  const Bytes msg = testutil::bytes_of("what do ya want for nothing?");
  auto peer_digest = [](const Bytes& data) {
    Bytes out(EVP_MAX_MD_SIZE);
    unsigned len = 0;
    EXPECT_EQ(EVP_Digest(data.data(), data.size(), out.data(), &len, TypeParam::md(), nullptr), 1);
    out.resize(len);
    return out;
  };
  testutil::Rng rng;
  SCOPED_TRACE(rng.seed_note());
  for (std::int32_t key_len : {20, 100}) {
    SCOPED_TRACE(key_len);
    const Bytes key = rng.bytes(static_cast<std::size_t>(key_len));
    // The key block's bytes before the pad fill: the key, or its digest.
    const Bytes block_key = key_len > 64 ? peer_digest(key) : key;
    Bytes inner = block_key, outer = block_key;
    for (auto& b : inner)
      b ^= 0x36;
    for (auto& b : outer)
      b ^= 0x5c;
    Bytes inner_input = inner;
    inner_input.resize(64, 0x36);
    inner_input.insert(inner_input.end(), msg.begin(), msg.end());
    const Bytes inner_digest = peer_digest(inner_input);
    auto traces = [&](const std::vector<std::uint8_t>& region) {
      return stack_traces(region, inner) + stack_traces(region, outer) +
             stack_traces(region, inner_digest) + stack_traces(region, block_key);
    };
    ASSERT_NE(traces(stack_after([&] { testutil::leave_on_stack(inner_digest); })), "")
        << "the probe cannot see this build's frames";

    const auto msg_len = static_cast<std::int32_t>(msg.size());
    std::uint8_t out[TypeParam::D];
    EXPECT_EQ(traces(stack_after(
                  [&] { TypeParam::once(msg.data(), msg_len, key.data(), key_len, out); })),
              "")
        << "one-shot";
    // The context is the caller's, outside the probed region.
    typename TypeParam::State s;
    EXPECT_EQ(traces(stack_after([&] { TypeParam::init(&s, key.data(), key_len); })), "") << "init";
    TypeParam::update(&s, msg.data(), msg_len);
    EXPECT_EQ(traces(stack_after([&] { TypeParam::final(&s, key.data(), key_len, out); })), "")
        << "final";
  }
}

}  // namespace
