#include "digest/md5.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "testutil/digest_checks.h"
#include "testutil/digests.h"
#include "testutil/hex.h"

using namespace cryptor;  // the library's C++ API

namespace {

using testutil::byte_by_byte;
using testutil::DigestCase;
using testutil::Md5Hash;
using testutil::one_shot;
using testutil::to_hex;

// RFC 1321, appendix A.5
constexpr DigestCase RFC1321_CASES[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

// The same code in a constant expression, as the build derives the default
// key: RFC 1321's "message digest" (appendix A.5), checked by the compiler.
constexpr bool md5_in_a_constant_expression() {
  constexpr char MSG[] = "message digest";
  std::uint8_t msg[sizeof MSG - 1] = {};
  for (std::size_t i = 0; i < sizeof msg; ++i)
    msg[i] = static_cast<std::uint8_t>(MSG[i]);
  std::uint8_t out[16] = {};
  md5_digest(msg, static_cast<std::int32_t>(sizeof msg), out);
  constexpr std::uint8_t EXPECTED[16] = {0xf9, 0x6b, 0x69, 0x7d, 0x7c, 0xb7, 0x93, 0x8d,
                                         0x52, 0x5a, 0x2f, 0x31, 0xaa, 0xf1, 0x61, 0xd0};
  for (std::size_t i = 0; i < 16; ++i) {
    if (out[i] != EXPECTED[i]) return false;
  }
  return true;
}
static_assert(md5_in_a_constant_expression());

TEST(Md5, Rfc1321OneShot) { testutil::expect_examples(RFC1321_CASES, one_shot<Md5Hash>); }

TEST(Md5, Rfc1321ByteByByte) { testutil::expect_examples(RFC1321_CASES, byte_by_byte<Md5Hash>); }

// Splits of one message across updates, each against the one-shot digest.
// pending_after is how many bytes wait in the context after the last update:
// the rules for when a full pending buffer is hashed are part of the
// context's contract.
struct SplitCase {
  const char* name;
  std::vector<std::int32_t> pieces;  // a piece of zero or less adds nothing
  std::uint32_t pending_after;
};

const SplitCase SPLIT_CASES[] = {
    {"10 then 64, a whole-block piece behind a fragment", {10, 64}, 10},
    {"10 then 54 leaves a full block pending", {10, 54}, 64},
    {"55 pending at final: one padding block", {55}, 55},
    {"56 pending at final: two padding blocks", {56}, 56},
    {"64 in one update is hashed at once", {64}, 0},
    {"65 in one update leaves one pending", {65}, 1},
    {"64 pending at final from 10 and 54", {10, 54}, 64},
    {"200 with 10 pending", {10, 200}, 18},
    {"a top-up to exactly 64 hashes nothing yet", {30, 34}, 64},
    {"negative length with bytes pending", {7, -3, 5}, 12},
    {"fragments around whole blocks", {1, 127, 128, 63, 65}, 0},
    {"exactly 64 left after a full top-up stay pending", {10, 182}, 64},
};

TEST(Md5, PendingBytesAfterSplits) {
  const auto msg = testutil::patterned(1024);
  for (const auto& c : SPLIT_CASES) {
    SCOPED_TRACE(c.name);
    Md5State s;
    md5_init(&s);
    const std::int32_t total = testutil::update_pieces<Md5Hash>(&s, msg, c.pieces);
    EXPECT_EQ(s.pending_len, c.pending_after);
    std::uint8_t out[16];
    md5_final(&s, out);
    EXPECT_EQ(to_hex(out), to_hex(one_shot<Md5Hash>(msg.data(), total)));
  }
}

}  // namespace
