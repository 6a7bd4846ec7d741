#include "tea/tea.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "testutil/hex.h"
#include "testutil/reference.h"
#include "testutil/rng.h"
#include "testutil/stack_probe.h"

using namespace cryptor;  // the library's C++ API

namespace {

using testutil::from_hex;
using testutil::to_hex;
using Bytes = std::vector<std::uint8_t>;

// The published TEA (Wheeler and Needham, 1994) and the test's own
// big-endian reading, kept apart from the library's: testutil/reference.h.
using testutil::published_tea_encrypt;
using testutil::ref::get_be;

struct TeaCase {
  std::string_view key, plain, cipher;
};
// Published 32-cycle TEA vectors (those carried by Bouncy Castle's TEA test).
constexpr TeaCase PUBLISHED_32_CYCLES[] = {
    {"00000000000000000000000000000000", "0000000000000000", "41ea3a0a94baa940"},
    {"00000000000000000000000000000000", "0102030405060708", "6a2f9cf3fccf3c55"},
    {"0123456712345678234567893456789a", "0000000000000000", "34e943b0900f5dcb"},
    {"0123456712345678234567893456789a", "0102030405060708", "773dc179878a81c0"},
};

TEST(TeaBlock, ReferenceMatchesPublishedVectors) {
  for (const auto& c : PUBLISHED_32_CYCLES) {
    SCOPED_TRACE(std::string(c.key) + " " + std::string(c.plain));
    const Bytes key = from_hex(c.key), plain = from_hex(c.plain);
    const std::uint32_t k[4] = {get_be(&key[0]), get_be(&key[4]), get_be(&key[8]),
                                get_be(&key[12])};
    std::uint32_t v[2] = {get_be(&plain[0]), get_be(&plain[4])};
    published_tea_encrypt<32>(v, k);
    EXPECT_EQ(v[0], get_be(from_hex(c.cipher).data()));
    EXPECT_EQ(v[1], get_be(from_hex(c.cipher).data() + 4));
  }
}

// tea_encrypt_block is the reference stopped after its 16th cycle, L then R,
// big-endian, with the key words loaded big-endian from the key bytes.
TEST(TeaBlock, EncryptIsSixteenReferenceCycles) {
  testutil::Rng rng;
  SCOPED_TRACE(rng.seed_note());
  for (int i = 0; i < 1000; ++i) {
    const Bytes key_bytes = rng.bytes(16);
    const Bytes block = rng.bytes(8);
    TeaKey key;
    tea_load_key(key_bytes.data(), 16, &key);
    std::uint8_t out[8];
    tea_encrypt_block(block.data(), &key, out);

    const std::uint32_t k[4] = {get_be(&key_bytes[0]), get_be(&key_bytes[4]), get_be(&key_bytes[8]),
                                get_be(&key_bytes[12])};
    std::uint32_t v[2] = {get_be(&block[0]), get_be(&block[4])};
    published_tea_encrypt<16>(v, k);
    ASSERT_EQ(get_be(out), v[0]) << to_hex(key_bytes) << " " << to_hex(block);
    ASSERT_EQ(get_be(out + 4), v[1]) << to_hex(key_bytes) << " " << to_hex(block);
  }
}

// Decryption inverts encryption, out of place, in place and at odd addresses.
TEST(TeaBlock, DecryptInvertsEncrypt) {
  testutil::Rng rng;
  SCOPED_TRACE(rng.seed_note());
  for (std::size_t i = 0; i < 500; ++i) {
    const Bytes key_bytes = rng.bytes(16);
    const Bytes block = rng.bytes(8);
    TeaKey key;
    tea_load_key(key_bytes.data(), 16, &key);

    std::uint8_t cipher[8], plain[8];
    tea_encrypt_block(block.data(), &key, cipher);
    tea_decrypt_block(cipher, &key, plain);
    ASSERT_EQ(to_hex(plain), to_hex(block));

    testutil::Misaligned buf(block, i % 4);
    tea_encrypt_block(buf.data(), &key, buf.data());
    ASSERT_EQ(to_hex({buf.data(), 8}), to_hex(cipher)) << "in place, offset " << i % 4;
    tea_decrypt_block(buf.data(), &key, buf.data());
    ASSERT_EQ(to_hex({buf.data(), 8}), to_hex(block)) << "in place, offset " << i % 4;
  }
}

struct KeyCase {
  const char* name;
  Bytes key;  // exactly the bytes that may be read; empty means a null pointer
  std::int32_t key_len;
  std::uint32_t k[4];
};

TEST(TeaKeyLoad, CutPadAndIgnore) {
  const Bytes sixteen = from_hex("000102030405060708090a0b0c0d0e0f");
  const Bytes twenty = from_hex("000102030405060708090a0b0c0d0e0ff0f1f2f3");
  const KeyCase cases[] = {
      // Three bytes go, in order, to the top three bytes of k0.
      {"3 bytes", from_hex("a1b2c3"), 3, {0xa1b2c300, 0, 0, 0}},
      {"16 bytes", sixteen, 16, {0x00010203, 0x04050607, 0x08090a0b, 0x0c0d0e0f}},
      // Bytes beyond the 16th are ignored.
      {"20 bytes", twenty, 20, {0x00010203, 0x04050607, 0x08090a0b, 0x0c0d0e0f}},
      {"16 zero bytes", Bytes(16, 0), 16, {0, 0, 0, 0}},
      // No byte is read: the key pointer is null.
      {"empty", {}, 0, {0, 0, 0, 0}},
      {"negative length", {}, -1, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TeaKey key;
    for (auto& w : key.k)
      w = 0xdeadbeef;
    tea_load_key(c.key.empty() ? nullptr : c.key.data(), c.key_len, &key);
    for (unsigned j = 0; j < 4; ++j)
      EXPECT_EQ(key.k[j], c.k[j]) << "k" << j;
  }
}

// Loading the key leaves no copy of its bytes in the loader's frame; the
// words are the caller's to wipe.
TEST(TeaKeyLoad, LeavesNoKeyOnTheStack) {
  using testutil::stack_after;
  using testutil::stack_traces;
  const Bytes key = from_hex("5be1c02a97d43f6e0c8a71b39d2e64f5");
  ASSERT_NE(stack_traces(stack_after([&] { testutil::leave_on_stack(key); }), key), "")
      << "the probe cannot see this build's frames";
  // A 12-byte key: the bytes go through the zero-padded copy.
  const Bytes twelve(key.begin(), key.begin() + 12);
  TeaKey words;
  EXPECT_EQ(stack_traces(stack_after([&] { tea_load_key(twelve.data(), 12, &words); }), twelve),
            "");
  EXPECT_EQ(words.k[0], 0x5be1c02au);
}

}  // namespace
