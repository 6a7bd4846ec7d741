#include "digest/sha256.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/byte_order.h"
#include "testutil/hex.h"

namespace {

using testutil::bytes_of;
using testutil::from_hex;
using testutil::to_hex;

// There is no one-shot SHA-256: the tests run the three streaming steps.
std::string sha256_hex(const std::uint8_t* data, std::int32_t len) {
  Sha256State s;
  sha256_init(&s);
  sha256_update(&s, data, len);
  std::uint8_t out[32];
  sha256_final(&s, out);
  return to_hex(out);
}

std::string sha256_hex(const std::vector<std::uint8_t>& msg) {
  return sha256_hex(msg.data(), static_cast<std::int32_t>(msg.size()));
}

constexpr std::string_view EMPTY =
    "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
// The initial hash value H0 to H7 of FIPS 180-4, spelled as a digest.
constexpr std::string_view IV = "6a09e667bb67ae853c6ef372a54ff53a510e527f9b05688c1f83d9ab5be0cd19";
constexpr std::string_view ABC = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

struct Sha256Case {
  std::string_view msg;
  std::int32_t repeat;
  std::string_view hex;
};

// FIPS 180-4 examples (NIST's SHA-256 example file), the empty message beside them.
const Sha256Case FIPS_CASES[] = {
    {"", 1, EMPTY},
    {"abc", 1, ABC},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", 1,
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmno"
     "pqrsmnopqrstnopqrstu",
     1, "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
    {"a", 1000000, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
};

std::vector<std::uint8_t> repeated(std::string_view text, std::int32_t times) {
  std::vector<std::uint8_t> out;
  for (std::int32_t i = 0; i < times; ++i)
    out.insert(out.end(), text.begin(), text.end());
  return out;
}

TEST(Sha256, FipsExamplesOneShot) {
  for (const auto& c : FIPS_CASES) {
    SCOPED_TRACE(std::string(c.msg.substr(0, 16)) + " x" + std::to_string(c.repeat));
    EXPECT_EQ(sha256_hex(repeated(c.msg, c.repeat)), c.hex);
  }
}

TEST(Sha256, FipsExamplesByteByByte) {
  for (const auto& c : FIPS_CASES) {
    SCOPED_TRACE(std::string(c.msg.substr(0, 16)) + " x" + std::to_string(c.repeat));
    const auto msg = repeated(c.msg, c.repeat);
    Sha256State s;
    sha256_init(&s);
    for (std::uint8_t b : msg)
      sha256_update(&s, &b, 1);
    std::uint8_t out[32];
    sha256_final(&s, out);
    EXPECT_EQ(to_hex(out), c.hex);
  }
}

TEST(Sha256, EmptyAndNegativeLengthsReadNothing) {
  EXPECT_EQ(sha256_hex(nullptr, 0), EMPTY);
  EXPECT_EQ(sha256_hex(nullptr, -5), EMPTY);
}

TEST(Sha256, SplitsMatchOneShot) {
  std::vector<std::uint8_t> msg(600);
  for (std::size_t i = 0; i < msg.size(); ++i)
    msg[i] = static_cast<std::uint8_t>(i * 7 + 3);
  const std::vector<std::vector<std::int32_t>> splits = {
      {0, 1, 63, 64, 65},  {64, 0, 64, 1},     {55, 1},      {56},          {63, 1, 55},
      {65, 63, 64, 0, 54}, {1, 1, 1, 61, 200}, {119, 1, 64}, {300, 0, 300}, {-1, 10, -64, 90},
  };
  for (const auto& pieces : splits) {
    std::string name;
    for (std::int32_t p : pieces)
      name += std::to_string(p) + " ";
    SCOPED_TRACE(name);
    Sha256State s;
    sha256_init(&s);
    std::int32_t total = 0;
    for (std::int32_t piece : pieces) {
      sha256_update(&s, piece > 0 ? msg.data() + total : nullptr, piece);
      if (piece > 0) total += piece;
    }
    std::uint8_t out[32];
    sha256_final(&s, out);
    EXPECT_EQ(to_hex(out), sha256_hex(msg.data(), total));
  }
}

TEST(Sha256, OddAddressesHashLikeAligned) {
  alignas(8) std::uint8_t buf[200 + 3];
  for (std::size_t i = 0; i < sizeof buf; ++i)
    buf[i] = static_cast<std::uint8_t>(i ^ 0xa5);
  std::uint8_t aligned[200];
  for (int offset = 1; offset <= 3; ++offset) {
    SCOPED_TRACE(offset);
    std::copy(buf + offset, buf + offset + 200, aligned);
    EXPECT_EQ(sha256_hex(buf + offset, 200), sha256_hex(aligned, 200));
  }
}

// The state rules, as sequences of steps on one context. The expected values
// come from outside the code through length extension: the chain after
// hashing "abc" is the published digest of "abc", and hashing the FIPS
// padding block of a 64-byte message on top of it gives the SHA-256 of the
// 64 bytes "abc" || its padding, which any SHA-256 (here Python's hashlib)
// computes.

// The FIPS 180-4 padding: 0x80, zeros, and the bit count as 8 big-endian
// bytes, up to a whole number of blocks.
std::vector<std::uint8_t> fips_padded(std::vector<std::uint8_t> msg) {
  const std::uint64_t bits = 8 * std::uint64_t{msg.size()};
  msg.push_back(0x80);
  while (msg.size() % 64 != 56)
    msg.push_back(0);
  for (int shift = 56; shift >= 0; shift -= 8)
    msg.push_back(static_cast<std::uint8_t>(bits >> shift));
  return msg;
}

const std::vector<std::uint8_t> ABC_PADDED = fips_padded(bytes_of("abc"));  // one block
// The padding block of a 64-byte message: 0x80, zeros, then 512 as the count.
const std::vector<std::uint8_t> PAD_AFTER_64 = [] {
  std::vector<std::uint8_t> p = fips_padded(std::vector<std::uint8_t>(64));
  return std::vector<std::uint8_t>(p.begin() + 64, p.end());
}();
// SHA-256 of ABC_PADDED (hashlib).
constexpr std::string_view ABC_PADDED_DIGEST =
    "3305b5693152f4854c6f30163b5c22215d2003cc363b0d59c3b641a92451f375";

std::vector<std::uint8_t> operator+(std::vector<std::uint8_t> a, std::string_view b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The fields of a context, with the chain spelled like a digest.
struct Fields {
  std::uint32_t bits_low;
  std::uint32_t bits_high;
  std::int32_t block_len;
  std::int32_t finished;
  std::int32_t overflowed;
  std::string_view chain;
  std::vector<std::uint8_t> block_head;  // the first bytes of block
};

struct Step {
  enum Kind { INIT, UPDATE, FINAL, NEAR_LIMIT, FIELDS } kind;
  std::vector<std::uint8_t> data = {};  // UPDATE: the bytes; empty with len passes null
  std::int32_t len = 0;  // UPDATE with no data: the length passed with null
  std::string_view want = {};  // FINAL: the digest, unless empty
  Fields fields = {};  // FIELDS
};

Step init() { return {Step::INIT}; }
Step update(std::vector<std::uint8_t> data) { return {Step::UPDATE, std::move(data)}; }
Step update(std::string_view text) { return update(bytes_of(text)); }
Step update_null(std::int32_t len) { return {Step::UPDATE, {}, len}; }
Step final_gives(std::string_view want) { return {Step::FINAL, {}, 0, want}; }
// sha256_init, then a bit count standing 512 bits (one block) short of 2^64.
Step near_limit() { return {Step::NEAR_LIMIT}; }
Step fields(Fields f) { return {Step::FIELDS, {}, 0, {}, std::move(f)}; }

struct StateCase {
  const char* name;
  std::vector<Step> steps;
};

const StateCase STATE_CASES[] = {
    {"final twice writes the same digest",
     {init(), update("abc"), final_gives(ABC), final_gives(ABC)}},
    {"fewer than 64 bytes after final leave the digest",
     {init(), update("abc"), final_gives(ABC), update(std::vector<std::uint8_t>(63, 0x61)),
      final_gives(ABC)}},
    {"64 bytes after final are hashed into the chain without padding",
     {init(), update("abc"), final_gives(ABC), update(PAD_AFTER_64), final_gives(ABC_PADDED_DIGEST),
      final_gives(ABC_PADDED_DIGEST)}},
    {"more than 64 bytes after final: the full block is hashed, the rest waits",
     {init(), update("abc"), final_gives(ABC), update(PAD_AFTER_64 + "tail!"),
      fields({552, 0, 5, 1, 0, ABC_PADDED_DIGEST, bytes_of("tail!")}),
      final_gives(ABC_PADDED_DIGEST)}},
    {"the finished state",
     {init(), update("abc"), final_gives(ABC),
      fields({0, 0, 0, 1, 0, ABC, std::vector<std::uint8_t>(64, 0)})}},
    {"init on a finished context starts afresh",
     {init(), update("something else"), final_gives({}), init(), update("abc"), final_gives(ABC)}},
    {"zero and negative lengths with null data add nothing",
     {init(), update_null(0), update_null(-1), final_gives(EMPTY)}},
    {"a negative length with bytes waiting adds nothing",
     {init(), update("ab"), update_null(-7), update("c"), final_gives(ABC)}},
    {"the block that wraps the count stays full and unhashed, the rest dropped",
     {near_limit(), update(ABC_PADDED + "dropme"), fields({0, 0, 64, 0, 1, IV, ABC_PADDED}),
      update("more"), fields({0, 0, 64, 0, 1, IV, ABC_PADDED})}},
    // Final on an overflowed context pads nothing and leaves every field as
    // it was (a pad byte at index 64 would land in finished): it writes the
    // chain as it stands.
    {"final on an overflowed context writes the chain and changes nothing",
     {near_limit(), update(ABC_PADDED + "dropme"), final_gives(IV),
      fields({0, 0, 64, 0, 1, IV, ABC_PADDED}), final_gives(IV), init(), update("abc"),
      final_gives(ABC)}},
};

std::string chain_hex(const Sha256State& s) {
  std::uint8_t out[32];
  for (unsigned i = 0; i < 8; ++i)
    store_u32_be(s.chain[i], out + 4 * i);
  return to_hex(out);
}

TEST(Sha256, StateRules) {
  for (const auto& c : STATE_CASES) {
    SCOPED_TRACE(c.name);
    Sha256State s;
    std::memset(&s, 0xA5, sizeof s);  // init must not care what was there
    int index = 0;
    for (const auto& step : c.steps) {
      SCOPED_TRACE("step " + std::to_string(index++));
      switch (step.kind) {
        case Step::INIT:
          sha256_init(&s);
          break;
        case Step::UPDATE:
          if (step.data.empty()) {
            sha256_update(&s, nullptr, step.len);
          } else {
            sha256_update(&s, step.data.data(), static_cast<std::int32_t>(step.data.size()));
          }
          break;
        case Step::FINAL: {
          std::uint8_t out[32];
          sha256_final(&s, out);
          if (!step.want.empty()) {
            EXPECT_EQ(to_hex(out), step.want);
          }
          break;
        }
        case Step::NEAR_LIMIT:
          sha256_init(&s);
          s.bits_high = 0xFFFFFFFF;
          s.bits_low = 0xFFFFFE00;
          break;
        case Step::FIELDS: {
          const Fields& f = step.fields;
          EXPECT_EQ(s.bits_low, f.bits_low);
          EXPECT_EQ(s.bits_high, f.bits_high);
          EXPECT_EQ(s.block_len, f.block_len);
          EXPECT_EQ(s.finished, f.finished);
          EXPECT_EQ(s.overflowed, f.overflowed);
          EXPECT_EQ(chain_hex(s), f.chain);
          const std::span<const std::uint8_t> head(s.block, f.block_head.size());
          EXPECT_EQ(to_hex(head), to_hex(f.block_head));
          break;
        }
      }
    }
  }
}

}  // namespace
