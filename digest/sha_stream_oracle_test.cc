// The streaming rule of SHA-1 and SHA-256, checked field by field. Each
// header says a byte enters block, adds 8 to the bit count and completes a
// block on its own; the model below does exactly that, one byte at a time,
// and hashes its full blocks with OpenSSL's block function. The library must
// leave every field of its context as the model leaves it, after every call,
// however the input is split and however near the length limit the count
// stands.
#define OPENSSL_SUPPRESS_DEPRECATED  // SHA1_Transform and SHA256_Transform
#include <openssl/sha.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "digest/hash_ops.h"
#include "testutil/hex.h"
#include "testutil/rng.h"

using namespace cryptor;  // the library's C++ API

namespace {

using testutil::to_hex;

// The hash's record of digest/hash_ops.h, and what differs between the two
// hashes' rules: the block function, when the
// high word of the count is bumped, and whether the block completed by the
// byte that wraps the count is hashed.
struct Sha1Rule : Sha1Ops {
  // bits_high is bumped when bits_low is now 0.
  static bool carries(std::uint32_t /*before*/, std::uint32_t after) { return after == 0; }
  static constexpr bool HASHES_WRAPPING_BLOCK = true;
  static void transform(std::uint32_t (&chain)[5], const std::uint8_t* block) {
    SHA_CTX c;
    SHA1_Init(&c);
    c.h0 = chain[0];
    c.h1 = chain[1];
    c.h2 = chain[2];
    c.h3 = chain[3];
    c.h4 = chain[4];
    SHA1_Transform(&c, block);
    chain[0] = c.h0;
    chain[1] = c.h1;
    chain[2] = c.h2;
    chain[3] = c.h3;
    chain[4] = c.h4;
  }
};

struct Sha256Rule : Sha256Ops {
  // bits_high is bumped when the addition to bits_low carries out of 32 bits.
  static bool carries(std::uint32_t before, std::uint32_t after) { return after < before; }
  static constexpr bool HASHES_WRAPPING_BLOCK = false;
  static void transform(std::uint32_t (&chain)[8], const std::uint8_t* block) {
    SHA256_CTX c;
    SHA256_Init(&c);
    std::memcpy(c.h, chain, sizeof chain);
    SHA256_Transform(&c, block);
    std::memcpy(chain, c.h, sizeof chain);
  }
};

// model_update is the byte-at-a-time rule on a context of the same record.
template <class Rule>
void model_update(typename Rule::State* s, const std::uint8_t* data, std::int32_t len) {
  for (std::int32_t i = 0; i < len; ++i) {
    if (s->overflowed != 0) return;
    s->block[s->block_len] = data[i];
    ++s->block_len;
    const std::uint32_t before = s->bits_low;
    s->bits_low += 8;
    if (Rule::carries(before, s->bits_low)) {
      ++s->bits_high;
      if (s->bits_high == 0) s->overflowed = 1;
    }
    if (s->block_len == 64 && (Rule::HASHES_WRAPPING_BLOCK || s->overflowed == 0)) {
      Rule::transform(s->chain, s->block);
      s->block_len = 0;
    }
  }
}

template <class State>
void expect_same_fields(const State& got, const State& want) {
  const auto words = [](const auto& chain) {
    return std::vector<std::uint32_t>(std::begin(chain), std::end(chain));
  };
  EXPECT_EQ(words(got.chain), words(want.chain)) << "chain";
  EXPECT_EQ(got.bits_low, want.bits_low) << "bits_low";
  EXPECT_EQ(got.bits_high, want.bits_high) << "bits_high";
  EXPECT_EQ(got.block_len, want.block_len) << "block_len";
  EXPECT_EQ(to_hex(got.block), to_hex(want.block)) << "block";
  EXPECT_EQ(got.finished, want.finished) << "finished";
  EXPECT_EQ(got.overflowed, want.overflowed) << "overflowed";
}

// A piece length: mostly short, with the block edges, whole blocks, zero and
// negative lengths among them.
std::int32_t piece_len(testutil::Rng& rng) {
  constexpr std::int32_t EDGES[] = {0, -1, 1, 55, 56, 63, 64, 65, 127, 128, 129, 1000};
  switch (rng.below(3)) {
    case 0:
      return EDGES[rng.below(static_cast<std::uint32_t>(std::size(EDGES)))];
    case 1:
      return static_cast<std::int32_t>(rng.below(16));
    default:
      return static_cast<std::int32_t>(rng.below(300));
  }
}

// run_pieces gives both contexts the same random pieces and compares every
// field after each call. A piece of zero or less goes with null data.
template <class Rule>
void run_pieces(testutil::Rng& rng, typename Rule::State* fast, typename Rule::State* model,
                std::int32_t calls) {
  for (std::int32_t call = 0; call < calls; ++call) {
    const std::int32_t n = piece_len(rng);
    const std::vector<std::uint8_t> bytes = rng.bytes(n > 0 ? static_cast<std::size_t>(n) : 0);
    const std::uint8_t* data = n > 0 ? bytes.data() : nullptr;
    Rule::update(fast, data, n);
    model_update<Rule>(model, data, n);
    SCOPED_TRACE("call " + std::to_string(call) + ", " + std::to_string(n) + " bytes");
    expect_same_fields(*fast, *model);
    if (::testing::Test::HasFailure()) return;
  }
}

// A context in any state the rule allows: random chain and block bytes,
// block_len 0 to 63, finished 0 or 1.
template <class Rule>
typename Rule::State random_context(testutil::Rng& rng) {
  typename Rule::State s;
  const auto raw = rng.bytes(sizeof s);
  std::memcpy(&s, raw.data(), sizeof s);
  Rule::init(&s);
  for (auto& word : s.chain)
    word = rng.next_u32();
  s.block_len = static_cast<std::int32_t>(rng.below(64));
  s.finished = static_cast<std::int32_t>(rng.below(2));
  return s;
}

template <class Rule>
class ShaStream : public ::testing::Test {};

using Rules = ::testing::Types<Sha1Rule, Sha256Rule>;
TYPED_TEST_SUITE(ShaStream, Rules);

TYPED_TEST(ShaStream, RandomSplitsLeaveTheFieldsOfTheByteRule) {
  testutil::Rng rng;
  SCOPED_TRACE(rng.seed_note());
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // Fresh memory under init, so that the bytes init leaves alone compare too.
    typename TypeParam::State fast;
    const auto raw = rng.bytes(sizeof fast);
    std::memcpy(&fast, raw.data(), sizeof fast);
    TypeParam::init(&fast);
    typename TypeParam::State model = fast;
    run_pieces<TypeParam>(rng, &fast, &model, 60);
    if (::testing::Test::HasFailure()) return;
  }
}

// Near the limit: bits_low within a few blocks of wrapping, at multiples of 8
// (where SHA-1's count can wrap) and not (where it cannot); bits_high either
// just below wrapping, so the wrap overflows, or anything else, so it only
// carries. Some contexts have overflowed already.
TYPED_TEST(ShaStream, NearTheLengthLimitTheRunsStopWhereTheByteRuleStops) {
  testutil::Rng rng;
  SCOPED_TRACE(rng.seed_note());
  for (int round = 0; round < 400; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    typename TypeParam::State fast = random_context<TypeParam>(rng);
    fast.bits_low = 0u - (8 * (1 + rng.below(400)));
    if (rng.below(4) == 0) fast.bits_low += 1 + rng.below(7);
    fast.bits_high = rng.below(2) == 0 ? 0xFFFFFFFF : rng.next_u32();
    fast.overflowed = rng.below(8) == 0 ? 1 : 0;
    typename TypeParam::State model = fast;
    SCOPED_TRACE("bits " + std::to_string(fast.bits_high) + ":" + std::to_string(fast.bits_low) +
                 ", block_len " + std::to_string(fast.block_len));
    run_pieces<TypeParam>(rng, &fast, &model, 12);
    if (::testing::Test::HasFailure()) return;
  }
}

}  // namespace
