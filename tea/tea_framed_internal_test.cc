// The framed format's in-place and checked entry points of tea/tea_framed.h,
// against frames chained by the second reading of testutil/reference.h and
// against the public functions.
#include "tea/tea_framed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "tea/tea_framed.h"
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

// n + 10 bytes of framing, rounded up to whole blocks.
std::size_t expected_size(std::size_t n) { return (n + 10 + 7) / 8 * 8; }

// The checked decrypt against frames chained by the second reading: 0 only
// for an empty plaintext whose tail checks, TEA_FRAMED_E_TAIL for a tail
// that does not, where the public decrypt says 0 to both.
TEST(TeaFramedInternal, CheckedDecryptTellsAFailedTailFromEmpty) {
  const Bytes key = bytes_of("checked");
  struct Row {
    std::size_t n;
    std::uint8_t tail_byte;  // the last tail byte; 0 is a good tail
    std::int32_t checked, public_result;
  };
  const Row rows[] = {
      {0, 0x00, 0, 0},
      {0, 0x01, TEA_FRAMED_E_TAIL, 0},
      {0, 0x80, TEA_FRAMED_E_TAIL, 0},
      {5, 0x00, 5, 5},
      {5, 0x40, TEA_FRAMED_E_TAIL, 0},
      {21, 0x00, 21, 21},
      {21, 0xFF, TEA_FRAMED_E_TAIL, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << r.n << " bytes, tail byte " << int{r.tail_byte});
    const std::size_t pad = expected_size(r.n) - r.n - 10;
    Bytes stream = {static_cast<std::uint8_t>(0xE8 | pad)};
    stream.insert(stream.end(), pad + 2, 0x77);  // fill and salt
    for (std::size_t i = 0; i < r.n; ++i)
      stream.push_back(static_cast<std::uint8_t>(0x30 + i));
    stream.insert(stream.end(), 6, 0x00);
    stream.push_back(r.tail_byte);
    const Bytes cipher = testutil::ref::tea_chain(stream, testutil::ref::tea_key(key));
    Bytes out(r.n + CANARY_LEN, CANARY);
    EXPECT_EQ(tea_framed_decrypt_checked(cipher.data(), len_of(cipher), key.data(), len_of(key),
                                         out.data(), len_of(out)),
              r.checked);
    EXPECT_EQ(tea_framed_decrypt(cipher.data(), len_of(cipher), key.data(), len_of(key), out.data(),
                                 len_of(out)),
              r.public_result);
  }
}

// Within one buffer, both ways: the ciphertext is the one
// tea_framed_encrypt makes from the same plaintext address, and decrypting
// it one gap into its buffer gives the plaintext at the buffer's start.
TEST(TeaFramedInternal, InPlaceMatchesTheSeparateBuffers) {
  testutil::Rng rng;
  SCOPED_TRACE(rng.seed_note());
  const Bytes key = rng.bytes(16);
  for (std::int32_t len = 0; len <= 80; len += len < 24 ? 1 : 7) {
    SCOPED_TRACE(len);
    const auto n = static_cast<std::size_t>(len);
    const Bytes plain = rng.bytes(n);
    const std::size_t size = expected_size(n);
    const auto head = static_cast<std::size_t>(tea_framed_head(len));
    EXPECT_EQ(head, size - n - 7);
    Bytes buf(size + CANARY_LEN, CANARY);
    std::copy(plain.begin(), plain.end(), buf.begin() + static_cast<std::ptrdiff_t>(head));
    Bytes separate(size);
    ASSERT_EQ(tea_framed_encrypt(buf.data() + head, len, key.data(), len_of(key), separate.data()),
              static_cast<std::int32_t>(size));
    ASSERT_EQ(tea_framed_encrypt_in_place(buf.data(), len, key.data(), len_of(key), nullptr),
              static_cast<std::int32_t>(size));
    EXPECT_EQ(to_hex({buf.data(), size}), to_hex(separate));
    EXPECT_TRUE(std::all_of(buf.begin() + static_cast<std::ptrdiff_t>(size), buf.end(),
                            [](std::uint8_t b) { return b == CANARY; }));

    // The ciphertext one gap into a buffer, its plaintext at the start.
    Bytes shared(TEA_FRAMED_IN_PLACE_GAP + size);
    std::copy(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(size),
              shared.begin() + TEA_FRAMED_IN_PLACE_GAP);
    ASSERT_EQ(tea_framed_decrypt_checked(shared.data() + TEA_FRAMED_IN_PLACE_GAP,
                                         static_cast<std::int32_t>(size), key.data(), len_of(key),
                                         shared.data(), len_of(shared)),
              len);
    EXPECT_EQ(to_hex({shared.data(), n}), to_hex(plain));
  }
  std::uint8_t untouched[16];
  std::memset(untouched, CANARY, sizeof untouched);
  EXPECT_EQ(tea_framed_encrypt_in_place(untouched, -1, key.data(), 16, nullptr), -1);
  EXPECT_TRUE(std::all_of(untouched, untouched + 16, [](std::uint8_t b) { return b == CANARY; }));
}

// Within one buffer too, neither direction leaves the key words on its
// stack.
TEST(TeaFramedInternal, InPlaceLeavesNoKeyOnTheStack) {
  using testutil::stack_after;
  using testutil::stack_traces;
  const Bytes key = testutil::from_hex("3c9a0e71d45b28f6a1e7093dc26b5f84");
  ASSERT_NE(stack_traces(stack_after([&] { testutil::leave_on_stack(key); }), key), "")
      << "the probe cannot see this build's frames";
  for (std::int32_t len : {0, 5, 100}) {
    SCOPED_TRACE(len);
    const auto size = static_cast<std::int32_t>(expected_size(static_cast<std::size_t>(len)));
    // The plaintext sits behind the frame's head, one block in, so that the
    // decryption can then run over the same buffer from one block ahead.
    Bytes buf(static_cast<std::size_t>(size + TEA_FRAMED_IN_PLACE_GAP), 0);
    std::uint8_t* frame = buf.data() + TEA_FRAMED_IN_PLACE_GAP;
    std::fill_n(frame + tea_framed_head(len), len, std::uint8_t{0x42});
    std::int32_t n = 0, m = -1;
    EXPECT_EQ(stack_traces(stack_after([&] {
                             n = tea_framed_encrypt_in_place(frame, len, key.data(), len_of(key),
                                                             nullptr);
                           }),
                           key),
              "")
        << "tea_framed_encrypt_in_place";
    ASSERT_EQ(n, size);
    EXPECT_EQ(stack_traces(stack_after([&] {
                             m = tea_framed_decrypt_checked(frame, n, key.data(), len_of(key),
                                                            buf.data(), len_of(buf));
                           }),
                           key),
              "")
        << "tea_framed_decrypt_checked";
    ASSERT_EQ(m, len);
    EXPECT_TRUE(
        std::all_of(buf.begin(), buf.begin() + len, [](std::uint8_t b) { return b == 0x42; }));
  }
}

// The checked decrypt's refusals, each with its own result and nothing
// written: a length no frame has (-1), a header whose fill count leaves no
// room for a plaintext (a 16-byte frame saying pad 7), an out_cap one short.
TEST(TeaFramedInternal, CheckedDecryptRefusals) {
  const Bytes key = bytes_of("refusals");
  const auto ref_key = testutil::ref::tea_key(key);
  Bytes pad7(16, 0);
  pad7[0] = 0x07;
  const Bytes c16_pad7 = testutil::ref::tea_chain(pad7, ref_key);
  // 5 bytes: pad 1 (5 + 10 + 1 = 16), fill and salt 0x77, the zero tail.
  Bytes five = {0x01, 0x77, 0x77, 0x77, 'h', 'e', 'l', 'l', 'o', 0, 0, 0, 0, 0, 0, 0};
  const Bytes c16_five = testutil::ref::tea_chain(five, ref_key);
  struct Row {
    const char* name;
    const Bytes* cipher;
    std::int32_t in_len, out_cap, expected;
  };
  const Row rows[] = {
      {"length 8", &c16_five, 8, 64, -1},
      {"length 12", &c16_five, 12, 64, -1},
      {"length -16", &c16_five, -16, 64, -1},
      {"pad 7 in 16 bytes", &c16_pad7, 16, 64, TEA_FRAMED_E_HEAD},
      {"out_cap one short", &c16_five, 16, 4, TEA_FRAMED_E_SPACE},
      {"out_cap negative", &c16_five, 16, -1, TEA_FRAMED_E_SPACE},
      {"out_cap exact", &c16_five, 16, 5, 5},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    Bytes out(64, CANARY);
    EXPECT_EQ(tea_framed_decrypt_checked(r.cipher->data(), r.in_len, key.data(), len_of(key),
                                         out.data(), r.out_cap),
              r.expected);
    const std::size_t written = r.expected > 0 ? static_cast<std::size_t>(r.expected) : 0;
    EXPECT_EQ(to_hex({out.data(), written}), to_hex({five.data() + 4, written}));
    EXPECT_TRUE(std::all_of(out.begin() + static_cast<std::ptrdiff_t>(written), out.end(),
                            [](std::uint8_t b) { return b == CANARY; }));
  }
}

// The fill generator by its rule (checked against draws worked by hand in
// tea_framed_test.cc, FillGeneratorByHand): state * 214013 + 2531011 mod
// 2^32, each draw bits 16..30 of the new state.
struct Lcg {
  std::uint32_t state;
  std::uint8_t draw_byte() {
    state = state * 214013u + 2531011u;
    return static_cast<std::uint8_t>((state >> 16) & 0x7FFF & 0xFF);
  }
};

// Given the generator's own draws for a plaintext's address, the drawn
// encryption writes tea_framed_encrypt's bytes; given any other draws, the
// stream's head is those draws (the header's upper five bits, the fill,
// the salt, in order, and only tea_framed_head(len) of them read) and the
// frame decrypts.
TEST(TeaFramedInternal, DrawnFill) {
  testutil::Rng rng;
  SCOPED_TRACE(rng.seed_note());
  const Bytes key = rng.bytes(16);
  for (std::int32_t len = 0; len <= 20; ++len) {
    SCOPED_TRACE(len);
    const auto n = static_cast<std::size_t>(len);
    const Bytes plain = rng.bytes(n);
    const std::size_t size = expected_size(n);
    const auto head = static_cast<std::size_t>(tea_framed_head(len));

    Lcg lcg{static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(plain.data()))};
    std::uint8_t lcg_draws[TEA_FRAMED_DRAWS];
    for (auto& d : lcg_draws)
      d = lcg.draw_byte();
    Bytes seeded(size), drawn(size + CANARY_LEN, CANARY);
    ASSERT_EQ(tea_framed_encrypt(plain.data(), len, key.data(), 16, seeded.data()),
              static_cast<std::int32_t>(size));
    ASSERT_EQ(tea_framed_encrypt_drawn(plain.data(), len, key.data(), 16, lcg_draws, drawn.data()),
              static_cast<std::int32_t>(size));
    EXPECT_EQ(to_hex({drawn.data(), size}), to_hex(seeded));
    EXPECT_TRUE(std::all_of(drawn.begin() + static_cast<std::ptrdiff_t>(size), drawn.end(),
                            [](std::uint8_t b) { return b == CANARY; }));

    // Other draws, exactly as many as the head takes, at the end of their
    // allocation so that a read past them shows under the sanitizers.
    const Bytes other = rng.bytes(head);
    ASSERT_EQ(
        tea_framed_encrypt_drawn(plain.data(), len, key.data(), 16, other.data(), drawn.data()),
        static_cast<std::int32_t>(size));
    const Bytes stream =
        testutil::ref::tea_unchain(drawn.data(), size, testutil::ref::tea_key(key));
    EXPECT_EQ(stream[0], (other[0] & 0xF8) | (head - 3));
    EXPECT_EQ(to_hex({stream.data() + 1, head - 1}), to_hex({other.data() + 1, head - 1}));
    EXPECT_EQ(to_hex({stream.data() + head, n}), to_hex(plain));
    Bytes back(n);
    EXPECT_EQ(tea_framed_decrypt_checked(drawn.data(), static_cast<std::int32_t>(size), key.data(),
                                         16, back.data(), len),
              len);
    EXPECT_EQ(back, plain);
  }
}

}  // namespace
