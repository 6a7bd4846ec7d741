// GoogleTest checks over the hash records of testutil/digests.h: published
// examples, and the steps of the state-rule tables of SHA-1 and SHA-256.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/byte_order.h"
#include "testutil/digests.h"
#include "testutil/hex.h"

namespace testutil {
using namespace cryptor;  // the library's C++ API

// DigestCase is a published example: msg written repeat times, and its
// digest.
struct DigestCase {
  std::string_view msg;
  std::string_view hex;
  std::int32_t repeat = 1;
};

// expect_examples checks that hash_of (one_shot<Hash>, byte_by_byte<Hash>...)
// gives each case's digest.
inline void expect_examples(
    std::span<const DigestCase> cases,
    std::vector<std::uint8_t> (*hash_of)(const std::vector<std::uint8_t>&)) {
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.msg.substr(0, 16)) + " x" + std::to_string(c.repeat));
    EXPECT_EQ(to_hex(hash_of(repeated(c.msg, c.repeat))), c.hex);
  }
}

// The state rules of SHA-1 and SHA-256, written as sequences of steps on one
// context; each test file holds its hash's table. The expected values come
// from outside the code through length extension: the chain after hashing
// "abc" is the published digest of "abc", and hashing the FIPS padding block
// of a 64-byte message on top of it gives the digest of the 64 bytes
// "abc" || its padding, which any implementation computes.
namespace sha_steps {

// fips_padded appends the FIPS 180-4 padding to msg: 0x80, zeros, and the bit
// count as 8 big-endian bytes, up to a whole number of blocks.
inline std::vector<std::uint8_t> fips_padded(std::vector<std::uint8_t> msg) {
  const std::uint64_t bits = 8 * std::uint64_t{msg.size()};
  msg.push_back(0x80);
  while (msg.size() % 64 != 56)
    msg.push_back(0);
  for (int shift = 56; shift >= 0; shift -= 8)
    msg.push_back(static_cast<std::uint8_t>(bits >> shift));
  return msg;
}

inline const std::vector<std::uint8_t> ABC_PADDED = fips_padded(bytes_of("abc"));  // one block
// The padding block of a 64-byte message: 0x80, zeros, then 512 as the count.
inline const std::vector<std::uint8_t> PAD_AFTER_64 = [] {
  std::vector<std::uint8_t> p = fips_padded(std::vector<std::uint8_t>(64));
  return std::vector<std::uint8_t>(p.begin() + 64, p.end());
}();

inline std::vector<std::uint8_t> operator+(std::vector<std::uint8_t> a, std::string_view b) {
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

inline Step init() { return {Step::INIT}; }
inline Step update(std::vector<std::uint8_t> data) { return {Step::UPDATE, std::move(data)}; }
inline Step update(std::string_view text) { return update(bytes_of(text)); }
inline Step update_null(std::int32_t len) { return {Step::UPDATE, {}, len}; }
inline Step final_gives(std::string_view want) { return {Step::FINAL, {}, 0, want}; }
// init, then a bit count standing 512 bits (one block) short of 2^64.
inline Step near_limit() { return {Step::NEAR_LIMIT}; }
inline Step fields(Fields f) { return {Step::FIELDS, {}, 0, {}, std::move(f)}; }

struct StateCase {
  const char* name;
  std::vector<Step> steps;
};

template <class Hash>
std::string chain_hex(const typename Hash::State& s) {
  std::uint8_t out[Hash::OUT];
  for (std::int32_t i = 0; i < Hash::OUT / 4; ++i)
    store_u32_be(s.chain[i], out + 4 * i);
  return to_hex(out);
}

// run_steps plays the steps of c on one context that starts as garbage.
template <class Hash>
void run_steps(const StateCase& c) {
  SCOPED_TRACE(c.name);
  typename Hash::State s;
  std::memset(&s, 0xA5, sizeof s);  // init must not care what was there
  int index = 0;
  for (const auto& step : c.steps) {
    SCOPED_TRACE("step " + std::to_string(index++));
    switch (step.kind) {
      case Step::INIT:
        Hash::init(&s);
        break;
      case Step::UPDATE:
        if (step.data.empty()) {
          Hash::update(&s, nullptr, step.len);
        } else {
          Hash::update(&s, step.data.data(), static_cast<std::int32_t>(step.data.size()));
        }
        break;
      case Step::FINAL: {
        std::uint8_t out[Hash::OUT];
        Hash::final(&s, out);
        if (!step.want.empty()) {
          EXPECT_EQ(to_hex(out), step.want);
        }
        break;
      }
      case Step::NEAR_LIMIT:
        Hash::init(&s);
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
        EXPECT_EQ(chain_hex<Hash>(s), f.chain);
        const std::span<const std::uint8_t> head(s.block, f.block_head.size());
        EXPECT_EQ(to_hex(head), to_hex(f.block_head));
        break;
      }
    }
  }
}

}  // namespace sha_steps
}  // namespace testutil
