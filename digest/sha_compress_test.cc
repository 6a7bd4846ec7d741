#include "digest/sha_compress.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "digest/cpu_features.h"
#include "testutil/hex.h"
#include "testutil/rng.h"

using namespace cryptor;  // the library's C++ API

namespace {

// The block functions as pointers: gtest's macros take references, and a
// reference bound to a Thumb function is misaligned for UBSan.
constexpr Sha1Blocks PORTABLE1 = sha1_blocks;
constexpr Sha256Blocks PORTABLE256 = sha256_blocks;
// The ones of this build with the SHA instructions, or the portable ones
// where it has none.
#if defined(__arm__) || defined(__aarch64__)
constexpr Sha1Blocks FAST1 = sha1_blocks_arm;
constexpr Sha256Blocks FAST256 = sha256_blocks_arm;
#elif defined(__x86_64__) || defined(__i386__)
constexpr Sha1Blocks FAST1 = sha1_blocks_x86;
constexpr Sha256Blocks FAST256 = sha256_blocks_x86;
#else
constexpr Sha1Blocks FAST1 = PORTABLE1;
constexpr Sha256Blocks FAST256 = PORTABLE256;
#endif

// Each bit picks only its own hash's fast function, and only where the build
// has one.
TEST(ShaBlocks, ChoiceFollowsTheBits) {
  EXPECT_EQ(FAST1 != PORTABLE1, SHA_HAS_FAST_BLOCKS);
  EXPECT_EQ(FAST256 != PORTABLE256, SHA_HAS_FAST_BLOCKS);
  struct Case {
    std::uint32_t bits;
    bool fast1, fast256;
  };
  constexpr Case CASES[] = {
      {0, false, false},
      {CPU_SHA1, true, false},
      {CPU_SHA2, false, true},
      {CPU_SHA1 | CPU_SHA2, true, true},
      {CPU_CRC32 | CPU_PMULL | CPU_PCLMUL | CPU_VPCLMUL, false, false},
      {CPU_ALL, true, true},
  };
  for (const auto& c : CASES) {
    SCOPED_TRACE(c.bits);
    EXPECT_EQ(sha1_blocks_for(c.bits), c.fast1 ? FAST1 : PORTABLE1);
    EXPECT_EQ(sha256_blocks_for(c.bits), c.fast256 ? FAST256 : PORTABLE256);
  }
}

struct Path1 {
  const char* name;
  Sha1Blocks fn;
};
struct Path256 {
  const char* name;
  Sha256Blocks fn;
};

// The portable functions always, the fast ones where this CPU has them.
std::vector<Path1> sha1_paths() {
  std::vector<Path1> p{{"portable", PORTABLE1}};
  if ((cpu_features() & CPU_SHA1) != 0) p.push_back({"sha instructions", FAST1});
  return p;
}
std::vector<Path256> sha256_paths() {
  std::vector<Path256> p{{"portable", PORTABLE256}};
  if ((cpu_features() & CPU_SHA2) != 0) p.push_back({"sha instructions", FAST256});
  return p;
}

// padded returns the message with the padding of FIPS 180-4 worked out
// here: 0x80, zeros, and the bit count in the last 8 bytes, big-endian.
std::vector<std::uint8_t> padded(std::string_view msg) {
  std::vector<std::uint8_t> b(msg.begin(), msg.end());
  b.push_back(0x80);
  while (b.size() % 64 != 56)
    b.push_back(0);
  const std::uint64_t bits = 8 * std::uint64_t{msg.size()};
  for (int i = 7; i >= 0; --i)
    b.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
  return b;
}

template <class State>
std::string chain_hex(const State& s) {
  std::string hex;
  for (const std::uint32_t w : s.chain) {
    const std::uint8_t be[4] = {static_cast<std::uint8_t>(w >> 24),
                                static_cast<std::uint8_t>(w >> 16),
                                static_cast<std::uint8_t>(w >> 8), static_cast<std::uint8_t>(w)};
    hex += testutil::to_hex(be);
  }
  return hex;
}

// hash_blocks hashes the blocks from the initial value twice, all in one
// call from the caller's buffer and one at a time from state->block, and
// returns the chain when both agree (else a note saying they differ).
template <class State, class Fn>
std::string hash_blocks(Fn fn, void (*init)(State*), const std::vector<std::uint8_t>& blocks) {
  State whole;
  init(&whole);
  fn(&whole, blocks.data(), static_cast<std::uint32_t>(blocks.size() / 64));
  State each;
  init(&each);
  for (std::size_t at = 0; at < blocks.size(); at += 64) {
    std::memcpy(each.block, blocks.data() + at, 64);
    each.block_len = 17;
    fn(&each, nullptr, 1);
    if (each.block_len != 0) return "block_len not reset";
  }
  if (std::memcmp(whole.block, blocks.data() + blocks.size() - 64, 64) != 0)
    return "block does not hold the last block";
  if (chain_hex(whole) != chain_hex(each)) return "one call " + chain_hex(whole) + " differs";
  return chain_hex(whole);
}

struct BlockCase {
  std::string_view msg;
  std::string_view sha1;
  std::string_view sha256;
};
// FIPS 180-4 examples (one block and two blocks), hashed block by block
// from the initial hash value.
constexpr BlockCase BLOCK_CASES[] = {
    {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d",
     "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "84983e441c3bd26ebaae4aa1f95129e5e54670f1",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
};

TEST(ShaBlocks, Fips180Blocks) {
  for (const auto& c : BLOCK_CASES) {
    SCOPED_TRACE(c.msg);
    const auto blocks = padded(c.msg);
    for (const auto& p : sha1_paths()) {
      SCOPED_TRACE(p.name);
      EXPECT_EQ(hash_blocks<Sha1State>(p.fn, sha1_init, blocks), c.sha1);
    }
    for (const auto& p : sha256_paths()) {
      SCOPED_TRACE(p.name);
      EXPECT_EQ(hash_blocks<Sha256State>(p.fn, sha256_init, blocks), c.sha256);
    }
  }
}

// Random chains and blocks: every path leaves the same context, in which
// only the chain, block_len (now 0) and, when it hashed from data, block
// (the last block) changed.
template <class State, class Path>
void check_paths_agree(const std::vector<Path>& paths) {
  testutil::Rng rng;
  SCOPED_TRACE(rng.seed_note());
  for (int round = 0; round < 64; ++round) {
    State start;
    for (auto& w : start.chain)
      w = rng.next_u32();
    start.bits_low = rng.next_u32();
    start.bits_high = rng.next_u32();
    start.block_len = 64;
    std::memcpy(start.block, rng.bytes(64).data(), 64);
    const auto count = 1 + rng.below(4);
    const auto data = rng.bytes(64 * count);
    // Half the rounds hash the block in place, half blocks from data.
    const bool in_place = round % 2 == 0;
    const std::uint8_t* from = in_place ? nullptr : data.data();
    const std::uint32_t n = in_place ? 1 : count;
    start.finished = static_cast<std::int32_t>(rng.below(2));
    start.overflowed = static_cast<std::int32_t>(rng.below(2));
    State want = start;
    paths[0].fn(&want, from, n);
    EXPECT_EQ(want.block_len, 0);
    for (const auto& p : paths) {
      SCOPED_TRACE(p.name);
      State got = start;
      p.fn(&got, from, n);
      EXPECT_EQ(chain_hex(got), chain_hex(want));
      EXPECT_EQ(got.block_len, 0);
      EXPECT_EQ(got.bits_low, start.bits_low);
      EXPECT_EQ(got.bits_high, start.bits_high);
      EXPECT_EQ(std::memcmp(got.block, in_place ? start.block : data.data() + 64 * (n - 1), 64), 0);
      EXPECT_EQ(got.finished, start.finished);
      EXPECT_EQ(got.overflowed, start.overflowed);
    }
  }
}

TEST(ShaBlocks, PathsAgree) {
  const auto p1 = sha1_paths();
  const auto p256 = sha256_paths();
  if (p1.size() == 1 && p256.size() == 1) GTEST_SKIP() << "this CPU has no SHA instructions";
  check_paths_agree<Sha1State>(p1);
  check_paths_agree<Sha256State>(p256);
}

}  // namespace
