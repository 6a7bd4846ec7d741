#include "tea/tea_framed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "testutil/hex.h"
#include "testutil/reference.h"
#include "testutil/rng.h"
#include "testutil/stack_probe.h"

using namespace cryptor;  // the library's C++ API

namespace {

using testutil::bytes_of;
using testutil::to_hex;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t CANARY = 0xA5;
constexpr std::size_t CANARY_LEN = 16;

std::int32_t len_of(const Bytes& b) { return static_cast<std::int32_t>(b.size()); }

// The format's chaining read a second time (testutil/reference.h), over the
// published 16-cycle TEA rather than the library's key loading and block
// functions: the key is its first 16 bytes, zero-padded, as four big-endian
// words, and each block two big-endian words.
using RefKey = testutil::ref::TeaWords;
RefKey key_of(const Bytes& key) { return testutil::ref::tea_key(key); }

// The stream behind a ciphertext, by undoing the chaining.
Bytes undo_chaining(const std::uint8_t* cipher, std::size_t len, const RefKey& key) {
  return testutil::ref::tea_unchain(cipher, len, key);
}

// The chaining forwards.
Bytes chain(const Bytes& stream, const RefKey& key) {
  return testutil::ref::tea_chain(stream, key);
}

// n + 10 bytes of framing, rounded up to whole blocks.
std::size_t expected_size(std::size_t n) { return (n + 10 + 7) / 8 * 8; }

// Encrypts and checks the result and that nothing lands past the ciphertext.
Bytes encrypt(const std::uint8_t* in, std::int32_t in_len, const Bytes& key) {
  const std::size_t size = expected_size(static_cast<std::size_t>(in_len));
  Bytes out(size + CANARY_LEN, CANARY);
  EXPECT_EQ(tea_framed_encrypt(in, in_len, key.data(), len_of(key), out.data()),
            static_cast<std::int32_t>(size));
  EXPECT_TRUE(std::all_of(out.begin() + static_cast<std::ptrdiff_t>(size), out.end(),
                          [](std::uint8_t b) { return b == CANARY; }))
      << "written past the ciphertext";
  out.resize(size);
  return out;
}

// The fill generator from its rule: seeded with the low 32 bits of the
// plaintext's address; state * 214013 + 2531011 mod 2^32 per draw; a draw is
// bits 16..30 of the new state. FillGeneratorByHand checks it.
struct FillGenerator {
  std::uint32_t state;
  std::uint32_t draw() {
    state = state * 214013u + 2531011u;
    return (state >> 16) & 0x7FFFu;
  }
};

// The generator above against draws worked out by hand, so that a wrong
// constant shared with the library cannot pass:
//   seed 1: 1 * 214013 + 2531011 = 2745024 = 0x0029E2C0, draw 0x29 = 41;
//     2745024 * 214013 + 2531011 = 587473352323 = 136 * 2^32 + 0xC823F683,
//     draw 0x4823 = 18467 (bit 31 dropped). These are the first values of the
//     C runtime's published rand() sequence after srand(1), which uses the
//     same rule: 41, 18467, 6334, 26500, 19169.
//   seed 0x80000000: 214013 is odd, so the product is 0x80000000 mod 2^32;
//     plus 2531011 = 0x269EC3 gives 0x80269EC3, draw 0x26 = 38.
//   seed 0xFFFFFFFF: the product is -214013 mod 2^32; plus 2531011 gives
//     2316998 = 0x00235AC6, draw 0x23 = 35.
TEST(TeaFramed, FillGeneratorByHand) {
  FillGenerator from_one{1};
  for (std::uint32_t expected : {41u, 18467u, 6334u, 26500u, 19169u})
    EXPECT_EQ(from_one.draw(), expected);
  EXPECT_EQ(FillGenerator{0x80000000u}.draw(), 38u);
  EXPECT_EQ(FillGenerator{0xFFFFFFFFu}.draw(), 35u);
}

// A plaintext buffer whose address the hand-worked frame reads at run time.
alignas(64) std::uint8_t g_plain[64];

TEST(TeaFramed, HandWorkedFrame) {
  const Bytes key = bytes_of("hand-worked key!");
  const std::string_view text = "fifteen bytes!!";
  ASSERT_EQ(text.size(), 15u);
  // Eight neighbouring addresses, so eight seeds. Whatever the base address,
  // bit 3 of the first draw is then set for some of them and clear for others
  // (the state steps by 214013 per seed, less than a run of 2^19 in bit 19).
  for (std::size_t offset = 0; offset < 8; ++offset) {
    SCOPED_TRACE(offset);
    std::uint8_t* plain = g_plain + offset;
    std::memcpy(plain, text.data(), text.size());
    const Bytes cipher = encrypt(plain, 15, key);
    ASSERT_EQ(cipher.size(), 32u);
    const Bytes p = undo_chaining(cipher.data(), cipher.size(), key_of(key));

    // The fill generator, seeded with the low 32 bits of the address.
    FillGenerator fill{static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(plain))};
    auto draw = [&fill] { return fill.draw(); };
    // Byte 0, the header: bits 7..3 of draw 1 over pad 7 (15 + 10 = 25 bytes,
    // 7 short of the 32 of four blocks).
    EXPECT_EQ(p[0], (draw() & 0xF8) | 7);
    // Bytes 1..7, the fill: the low bytes of draws 2 to 8; with the header
    // they make the whole first block.
    for (std::size_t i = 1; i <= 7; ++i)
      EXPECT_EQ(p[i], draw() & 0xFF) << "fill byte " << i;
    // Bytes 8 and 9, the salt: the low bytes of draws 9 and 10, opening the
    // second block.
    EXPECT_EQ(p[8], draw() & 0xFF);
    EXPECT_EQ(p[9], draw() & 0xFF);
    // Bytes 10..24, the body: the plaintext unchanged.
    EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(&p[10]), 15), text);
    // Bytes 25..31, the zero tail: all of the last block but its first byte.
    EXPECT_EQ(to_hex({&p[25], 7}), "00000000000000");
  }
}

struct SizeCase {
  std::int32_t n, pad, size;
};
// The framed sizes of the format's definition.
constexpr SizeCase SIZES[] = {
    {0, 6, 16},  {1, 5, 16},  {6, 0, 16},    {7, 7, 24},      {8, 6, 24},
    {14, 0, 24}, {15, 7, 32}, {100, 2, 112}, {1000, 6, 1016},
};

TEST(TeaFramed, SizeAndPad) {
  const Bytes key = bytes_of("size table");
  for (const auto& c : SIZES) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(tea_framed_size(c.n), c.size);
    const Bytes plain(static_cast<std::size_t>(c.n), 0x11);
    const Bytes cipher = encrypt(plain.data(), c.n, key);
    ASSERT_EQ(len_of(cipher), c.size);
    EXPECT_EQ(undo_chaining(cipher.data(), 8, key_of(key))[0] & 7, c.pad);
  }
  // The largest plaintext whose framed size still fits a signed length.
  EXPECT_EQ(tea_framed_size(INT32_MAX - 17), INT32_MAX - 7);
}

TEST(TeaFramed, RoundTripsEveryLength) {
  testutil::Rng rng;
  SCOPED_TRACE(rng.seed_note());
  std::vector<std::int32_t> lengths;
  for (std::int32_t n = 0; n <= 300; ++n)
    lengths.push_back(n);
  for (std::int32_t n : {1017, 4093, 65539, 262147})
    lengths.push_back(n);
  for (std::int32_t len : lengths) {
    SCOPED_TRACE(len);
    // Exact sizes everywhere, so a read or write past a buffer shows under
    // the sanitizers.
    const Bytes plain = rng.bytes(static_cast<std::size_t>(len));
    const Bytes key = rng.bytes(rng.below(41));
    const Bytes cipher = encrypt(plain.data(), len, key);
    Bytes out(plain.size());
    ASSERT_EQ(
        tea_framed_decrypt(cipher.data(), len_of(cipher), key.data(), len_of(key), out.data(), len),
        len);
    ASSERT_TRUE(out == plain);
  }
}

TEST(TeaFramed, SeedIsTheBufferAddress) {
  const Bytes key = bytes_of("same key");
  const std::string_view text = "fifteen bytes!!";  // pad 7: ten draws
  std::memcpy(g_plain, text.data(), text.size());
  std::memcpy(g_plain + 32, text.data(), text.size());
  const Bytes first = encrypt(g_plain, 15, key);
  EXPECT_EQ(to_hex(encrypt(g_plain, 15, key)), to_hex(first)) << "same buffer, same ciphertext";
  const Bytes elsewhere = encrypt(g_plain + 32, 15, key);
  EXPECT_NE(to_hex(elsewhere), to_hex(first)) << "another buffer, another fill";
  std::uint8_t out[15];
  ASSERT_EQ(tea_framed_decrypt(elsewhere.data(), 32, key.data(), len_of(key), out, 15), 15);
  EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(out), 15), text);
}

// Plaintext, key, ciphertext and output at offsets 1 to 3 from a word
// boundary: the words are read and written byte by byte wherever they lie.
TEST(TeaFramed, AnyAlignment) {
  testutil::Rng rng;
  SCOPED_TRACE(rng.seed_note());
  for (std::int32_t len : {0, 1, 6, 7, 61}) {
    const Bytes plain = rng.bytes(static_cast<std::size_t>(len));
    const Bytes key_bytes = rng.bytes(16);
    const auto size = static_cast<std::size_t>(tea_framed_size(len));
    for (std::size_t offset = 1; offset <= 3; ++offset) {
      SCOPED_TRACE(testing::Message() << "len " << len << " offset " << offset);
      testutil::Misaligned in(plain, offset), key(key_bytes, 4 - offset);
      testutil::Misaligned cipher(Bytes(size), 4 - offset), out(Bytes(plain.size()), offset);
      ASSERT_EQ(tea_framed_encrypt(in.data(), len, key.data(), 16, cipher.data()),
                static_cast<std::int32_t>(size));
      ASSERT_EQ(tea_framed_decrypt(cipher.data(), static_cast<std::int32_t>(size), key.data(), 16,
                                   out.data(), len),
                len);
      EXPECT_TRUE(std::equal(plain.begin(), plain.end(), out.data()));
      // The same ciphertext, aligned, decrypts alike.
      const Bytes aligned(cipher.data(), cipher.data() + size);
      Bytes back(plain.size());
      ASSERT_EQ(tea_framed_decrypt(aligned.data(), static_cast<std::int32_t>(size),
                                   key_bytes.data(), 16, back.data(), len),
                len);
      EXPECT_TRUE(back == plain);
    }
  }
}

// Random bytes as ciphertext, in buffers of exact size so that a stray read
// or write shows under the sanitizers and valgrind.
TEST(TeaFramed, GarbageStaysInBounds) {
  testutil::Rng rng;
  SCOPED_TRACE(rng.seed_note());
  for (int i = 0; i < 3000; ++i) {
    const auto len = static_cast<std::int32_t>(rng.below(70));
    const Bytes in = rng.bytes(static_cast<std::size_t>(len));
    const Bytes key = rng.bytes(rng.below(24));
    const auto cap = static_cast<std::int32_t>(rng.below(static_cast<std::uint32_t>(len) + 1));
    Bytes out(static_cast<std::size_t>(cap));
    const std::int32_t r = tea_framed_decrypt(in.empty() ? nullptr : in.data(), len, key.data(),
                                              len_of(key), out.data(), cap);
    SCOPED_TRACE(testing::Message() << "len " << len << " cap " << cap << " result " << r);
    if (len < 16 || len % 8 != 0) {
      EXPECT_EQ(r, -1);
    } else {
      EXPECT_TRUE(r >= -1 && r <= cap && r <= len - 10);
    }
  }
}

// Only the first 16 key bytes count, in both directions.
TEST(TeaFramed, LongKeysAreCut) {
  const Bytes long_key = bytes_of("0123456789abcdef and then some");
  const Bytes first16(long_key.begin(), long_key.begin() + 16);
  const Bytes plain = bytes_of("keys that agree in their first 16 bytes");
  const Bytes a = encrypt(plain.data(), len_of(plain), long_key);
  const Bytes b = encrypt(plain.data(), len_of(plain), first16);
  EXPECT_EQ(to_hex(a), to_hex(b));
  Bytes out(plain.size());
  ASSERT_EQ(tea_framed_decrypt(a.data(), len_of(a), first16.data(), 16, out.data(), len_of(out)),
            len_of(plain));
  EXPECT_TRUE(out == plain);
}

// A frame made here with constant fill and salt and chained by the second
// reading: decryption never looks at the header's upper bits, the fill or
// the salt.
TEST(TeaFramed, DecryptsAFrameBuiltByHand) {
  const Bytes key = bytes_of("interop");
  for (std::int32_t n : {0, 1, 6, 7, 8, 14, 15, 100}) {
    SCOPED_TRACE(n);
    const std::size_t size = expected_size(static_cast<std::size_t>(n));
    const auto pad = static_cast<std::uint8_t>(size - static_cast<std::size_t>(n) - 10);
    Bytes plain(static_cast<std::size_t>(n));
    for (std::size_t i = 0; i < plain.size(); ++i)
      plain[i] = static_cast<std::uint8_t>(i * 7 + 1);
    Bytes stream = {static_cast<std::uint8_t>(0xF8 | pad)};
    stream.insert(stream.end(), pad, 0x3C);
    stream.insert(stream.end(), {0xC3, 0x5A});
    stream.insert(stream.end(), plain.begin(), plain.end());
    stream.insert(stream.end(), 7, 0x00);
    ASSERT_EQ(stream.size(), size);

    const Bytes cipher = chain(stream, key_of(key));
    Bytes out(plain.size() + CANARY_LEN, CANARY);
    ASSERT_EQ(
        tea_framed_decrypt(cipher.data(), len_of(cipher), key.data(), len_of(key), out.data(), n),
        n);
    EXPECT_EQ(to_hex({out.data(), plain.size()}), to_hex(plain));
    EXPECT_TRUE(
        std::all_of(out.begin() + n, out.end(), [](std::uint8_t b) { return b == CANARY; }));
  }
}

// Each row decrypts a prepared ciphertext into 64 canary bytes. A result of
// -1 must leave them all; otherwise exactly the plaintext length is written.
// The framed functions move the blocks inside the plaintext by a path of
// their own and the blocks at the head and the tail byte by byte; at every
// length where those meet, both directions agree with the second reading of
// the chaining (undo_chaining, chain): the stream behind the
// ciphertext is the frame of the plaintext, and a frame chained here
// decrypts to its plaintext.
TEST(TeaFramed, EveryLengthAgainstASecondReading) {
  testutil::Rng rng;
  SCOPED_TRACE(rng.seed_note());
  const Bytes key = rng.bytes(16);
  const RefKey k = key_of(key);
  std::vector<std::int32_t> lengths;
  for (std::int32_t n = 0; n <= 72; ++n)
    lengths.push_back(n);
  for (std::int32_t n : {1000, 1001, 4093})
    lengths.push_back(n);
  for (std::int32_t len : lengths) {
    SCOPED_TRACE(len);
    const auto n = static_cast<std::size_t>(len);
    const Bytes plain = rng.bytes(n);
    const Bytes stream = undo_chaining(encrypt(plain.data(), len, key).data(), expected_size(n), k);
    const std::size_t pad = stream[0] & 7u;
    ASSERT_EQ(stream.size(), n + pad + 10);
    EXPECT_EQ(to_hex({stream.data() + 3 + pad, n}), to_hex(plain));
    EXPECT_EQ(to_hex({stream.data() + 3 + pad + n, 7}), "00000000000000");

    Bytes frame = stream;
    for (std::size_t i = 1; i < 3 + pad; ++i)
      frame[i] = static_cast<std::uint8_t>(rng.below(256));  // any fill and salt
    const Bytes cipher = chain(frame, k);
    Bytes out(n);
    ASSERT_EQ(
        tea_framed_decrypt(cipher.data(), len_of(cipher), key.data(), len_of(key), out.data(), len),
        len);
    EXPECT_TRUE(out == plain);
  }
}

TEST(TeaFramed, DecryptFailures) {
  const Bytes key = bytes_of("failure table");
  const RefKey k = key_of(key);
  const Bytes seven = bytes_of("7 bytes");
  const Bytes c24 = encrypt(seven.data(), 7, key);  // 24 bytes, pad 7
  const Bytes c16_empty = encrypt(nullptr, 0, key);
  // Two blocks whose header says pad 7: 16 - 7 - 10 is negative.
  Bytes pad7_stream(16, 0);
  pad7_stream[0] = 0x07;
  const Bytes c16_pad7 = chain(pad7_stream, k);

  struct Row {
    const char* name;
    const Bytes* cipher;
    std::int32_t in_len, out_cap, expected;
  };
  const Row rows[] = {
      {"length 0", &c24, 0, 64, -1},
      {"length 8", &c24, 8, 64, -1},
      {"length 17", &c24, 17, 64, -1},
      {"length 23", &c24, 23, 64, -1},
      {"length -8", &c24, -8, 64, -1},
      {"length -1", &c24, -1, 64, -1},
      {"length INT32_MIN", &c24, INT32_MIN, 64, -1},
      {"16 bytes, pad 7", &c16_pad7, 16, 64, -1},
      {"out_cap one short", &c24, 24, 6, -1},
      {"out_cap negative", &c24, 24, -1, -1},
      {"out_cap exact", &c24, 24, 7, 7},
      {"16 bytes, empty plaintext", &c16_empty, 16, 0, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    std::uint8_t out[64];
    std::memset(out, CANARY, sizeof out);
    EXPECT_EQ(
        tea_framed_decrypt(r.cipher->data(), r.in_len, key.data(), len_of(key), out, r.out_cap),
        r.expected);
    const std::size_t written = r.expected > 0 ? static_cast<std::size_t>(r.expected) : 0;
    EXPECT_EQ(to_hex({out, written}), to_hex({seven.data(), written}));
    EXPECT_TRUE(std::all_of(out + written, out + 64, [](std::uint8_t b) { return b == CANARY; }))
        << "written beyond the result";
  }
}

// A flipped bit in the last byte garbles the last block only: the tail check
// fails with the result 0, after plain_len bytes were written.
TEST(TeaFramed, DamagedLastByteFailsTheTail) {
  const Bytes key = bytes_of("damage");
  const Bytes plain = bytes_of("a plaintext of some forty-one bytes here.");
  const Bytes cipher = encrypt(plain.data(), len_of(plain), key);
  for (int bit = 0; bit < 8; ++bit) {
    SCOPED_TRACE(bit);
    Bytes damaged = cipher;
    damaged.back() ^= static_cast<std::uint8_t>(1u << bit);
    Bytes out(plain.size() + CANARY_LEN, CANARY);
    EXPECT_EQ(tea_framed_decrypt(damaged.data(), len_of(damaged), key.data(), len_of(key),
                                 out.data(), len_of(out)),
              0);
    // The last plaintext byte shares the damaged block; all before it hold.
    EXPECT_EQ(to_hex({out.data(), plain.size() - 1}), to_hex({plain.data(), plain.size() - 1}));
    EXPECT_TRUE(std::all_of(out.begin() + len_of(plain), out.end(),
                            [](std::uint8_t b) { return b == CANARY; }));
  }
}

// Frames built by hand whose zero tail is not all zeros, though its bytes
// XOR to zero: every byte of the tail is checked, so each fails with 0
// after the plaintext was written. The all-zero tail is the control.
TEST(TeaFramed, TailBytesThatCancelStillFail) {
  const Bytes key = bytes_of("tail check");
  const Bytes plain = bytes_of("abc");  // 3 + 10 = 13 bytes: pad 3, two blocks
  struct Case {
    const char* what;
    std::uint8_t tail[7];
    std::int32_t expected;
  };
  constexpr Case CASES[] = {
      {"all zero", {0, 0, 0, 0, 0, 0, 0}, 3},
      {"two equal bytes, first and last", {0x5A, 0, 0, 0, 0, 0, 0x5A}, 0},
      {"two equal bytes side by side", {0, 0, 0, 0x01, 0x01, 0, 0}, 0},
      {"four equal bytes", {0x80, 0x80, 0, 0, 0x80, 0x80, 0}, 0},
      {"three bytes whose XOR is zero", {0, 0x01, 0x02, 0x03, 0, 0, 0}, 0},
  };
  for (const auto& c : CASES) {
    SCOPED_TRACE(c.what);
    // Header (pad 3), fill, salt, body, tail.
    Bytes stream = {0xF8 | 3, 0x11, 0x22, 0x33, 0xC3, 0x5A, 'a', 'b', 'c'};
    for (std::uint8_t b : c.tail)
      stream.push_back(b);
    ASSERT_EQ(stream.size(), 16u);
    const Bytes cipher = chain(stream, key_of(key));
    Bytes out(plain.size() + CANARY_LEN, CANARY);
    EXPECT_EQ(tea_framed_decrypt(cipher.data(), 16, key.data(), len_of(key), out.data(), 3),
              c.expected);
    EXPECT_EQ(to_hex({out.data(), 3}), "616263");
    EXPECT_TRUE(
        std::all_of(out.begin() + 3, out.end(), [](std::uint8_t b) { return b == CANARY; }));
  }
}

// Lengths outside the contract: nothing is read or written, the result -1.
TEST(TeaFramed, EncryptRejectsUnframeableLengths) {
  const Bytes key = bytes_of("k");
  const std::uint8_t in[4] = {1, 2, 3, 4};
  for (std::int32_t len : {-1, -17, INT32_MIN, INT32_MAX - 16, INT32_MAX}) {
    SCOPED_TRACE(len);
    std::uint8_t out[64];
    std::memset(out, CANARY, sizeof out);
    EXPECT_EQ(tea_framed_encrypt(in, len, key.data(), 1, out), -1);
    EXPECT_TRUE(std::all_of(out, out + 64, [](std::uint8_t b) { return b == CANARY; }));
  }
}

// Neither direction leaves the key words on its stack, whichever path the
// blocks take (edge blocks only, or a run of whole plaintext blocks).
TEST(TeaFramed, LeavesNoKeyOnTheStack) {
  using testutil::stack_after;
  using testutil::stack_traces;
  const Bytes key = testutil::from_hex("3c9a0e71d45b28f6a1e7093dc26b5f84");
  ASSERT_NE(stack_traces(stack_after([&] { testutil::leave_on_stack(key); }), key), "")
      << "the probe cannot see this build's frames";
  for (std::int32_t len : {0, 5, 100}) {
    SCOPED_TRACE(len);
    const Bytes plain(static_cast<std::size_t>(len), 0x42);
    Bytes cipher(expected_size(plain.size())), back(cipher.size());
    std::int32_t n = 0, m = -1;
    EXPECT_EQ(stack_traces(stack_after([&] {
                             n = tea_framed_encrypt(plain.data(), len, key.data(), len_of(key),
                                                    cipher.data());
                           }),
                           key),
              "")
        << "tea_framed_encrypt";
    EXPECT_EQ(stack_traces(stack_after([&] {
                             m = tea_framed_decrypt(cipher.data(), n, key.data(), len_of(key),
                                                    back.data(), len_of(back));
                           }),
                           key),
              "")
        << "tea_framed_decrypt";
    EXPECT_EQ(m, len);
  }
}

}  // namespace
