#include "cryptor/xxtea_lanes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "base/byte_order.h"
#include "cryptor/cryptor.h"
#include "digest/cpu_features.h"
#include "testutil/rng.h"

using namespace cryptor;  // the library's C++ API

namespace {

constexpr std::uint32_t CANARY = 0xA5C3E1F0;
// Canary words on each side of the lanes. An odd number, so that the lanes
// and the key words start at addresses that are words apart from a vector's
// alignment: the kernels take any word-aligned address.
constexpr std::size_t GUARD = 5;

// One lane group of lanes messages of n words each, every message with a
// key of its own: the raw key bytes and the messages as bytes, and the
// kernels' interleaved words and key words.
struct Group {
  std::uint32_t lanes, n;
  std::vector<std::vector<std::uint8_t>> messages, keys;
  std::vector<std::uint32_t> area;  // GUARD canaries, n * lanes words, GUARD canaries
  std::vector<std::uint32_t> keys_area;  // one word, then the 4 * lanes key words

  Group(testutil::Rng& rng, std::uint32_t lanes_, std::uint32_t n_) : lanes(lanes_), n(n_) {
    keys_area.resize(4 * std::size_t{lanes} + 1);
    for (std::uint32_t j = 0; j < lanes; ++j) {
      messages.push_back(rng.bytes(4 * std::size_t{n}));
      keys.push_back(rng.bytes(16));
      CryptKey ck;
      derive_key(keys[j].data(), 16, &ck);
      for (std::uint32_t i = 0; i < 4; ++i)
        key_words()[i * lanes + j] = load_u32_le(ck.bytes + 4 * i);
    }
    area.assign(std::size_t{n} * lanes + 2 * GUARD, CANARY);
    for (std::uint32_t j = 0; j < lanes; ++j)
      for (std::uint32_t w = 0; w < n; ++w)
        words()[w * lanes + j] = load_u32_le(messages[j].data() + 4 * w);
  }

  std::uint32_t* words() { return area.data() + GUARD; }
  std::uint32_t* key_words() { return keys_area.data() + 1; }

  // Message j as the lanes now hold it.
  std::vector<std::uint8_t> lane(std::uint32_t j) {
    std::vector<std::uint8_t> out(4 * std::size_t{n});
    for (std::uint32_t w = 0; w < n; ++w)
      store_u32_le(words()[w * lanes + j], out.data() + 4 * w);
    return out;
  }

  bool guards_intact() const {
    for (std::size_t i = 0; i < GUARD; ++i)
      if (area[i] != CANARY || area[area.size() - 1 - i] != CANARY) return false;
    return true;
  }
};

TEST(XxteaLanesNeon, KernelsOfThisBuild) {
  const LaneKernels k = xxtea_lanes_neon();
#if defined(__aarch64__) || defined(__arm__)
  EXPECT_EQ(k.width, 4u);
  EXPECT_GE(k.max_lanes, k.width);
  EXPECT_EQ(k.max_lanes % k.width, 0u);
  EXPECT_NE(k.encrypt, nullptr);
  EXPECT_NE(k.decrypt, nullptr);
#else
  EXPECT_EQ(k.width, 0u);
#endif
}

// Every lane count the kernels take, at random word counts of 2 to 1024
// and the edges of the round count (6 + 52 / n: 32 rounds at 2 words, 7 at
// 26 to 52, 6 from 53 on) and of the four-step groups: each lane must be
// what the one-message cipher makes of its message under its key, and
// decryption must give the message back.
TEST(XxteaLanesNeon, EqualTheOneMessageCipher) {
  const LaneKernels k = xxtea_lanes_neon();
  if (k.width == 0) GTEST_SKIP() << "no NEON kernels on this architecture";
  if ((cpu_features() & CPU_NEON) == 0)
    GTEST_SKIP() << "this CPU has no NEON, or CRYPTOR_CPU_FEATURES turns it off";
  testutil::Rng rng;
  SCOPED_TRACE(rng.seed_note());
  for (std::uint32_t lanes = k.width; lanes <= k.max_lanes; lanes += k.width) {
    std::vector<std::uint32_t> counts = {2, 3, 4, 5, 6, 7, 8, 9, 25, 26, 52, 53, 1024};
    for (int i = 0; i < 6; ++i)
      counts.push_back(2 + rng.below(1023));
    for (const std::uint32_t n : counts) {
      SCOPED_TRACE("lanes " + std::to_string(lanes) + ", words " + std::to_string(n));
      Group g(rng, lanes, n);
      k.encrypt(g.words(), n, g.key_words(), lanes);
      ASSERT_TRUE(g.guards_intact());
      for (std::uint32_t j = 0; j < lanes; ++j) {
        SCOPED_TRACE("lane " + std::to_string(j));
        std::vector<std::uint8_t> expected(4 * std::size_t{n});
        const auto len = static_cast<std::int32_t>(4 * n);
        ASSERT_EQ(xxtea_encrypt_buffer(g.messages[j].data(), len, g.keys[j].data(), 16,
                                       expected.data(), len),
                  len);
        ASSERT_EQ(g.lane(j), expected);
      }
      k.decrypt(g.words(), n, g.key_words(), lanes);
      ASSERT_TRUE(g.guards_intact());
      for (std::uint32_t j = 0; j < lanes; ++j) {
        SCOPED_TRACE("lane " + std::to_string(j));
        ASSERT_EQ(g.lane(j), g.messages[j]);
      }
    }
  }
}

}  // namespace
