#include "digest/md5.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "testutil/hex.h"

namespace {

using testutil::to_hex;

std::string md5_hex(const std::uint8_t* data, std::int32_t len) {
  std::uint8_t out[16];
  md5_digest(data, len, out);
  return to_hex(out);
}

struct Md5Case {
  std::string_view msg;
  std::string_view hex;
};

// RFC 1321, appendix A.5
constexpr Md5Case RFC1321_CASES[] = {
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

TEST(Md5, Rfc1321OneShot) {
  for (const auto& c : RFC1321_CASES) {
    SCOPED_TRACE(c.msg);
    const auto msg = testutil::bytes_of(c.msg);
    EXPECT_EQ(md5_hex(msg.data(), static_cast<std::int32_t>(msg.size())), c.hex);
  }
}

TEST(Md5, Rfc1321ByteByByte) {
  for (const auto& c : RFC1321_CASES) {
    SCOPED_TRACE(c.msg);
    Md5State s;
    md5_init(&s);
    for (char ch : c.msg) {
      const auto b = static_cast<std::uint8_t>(ch);
      md5_update(&s, &b, 1);
    }
    std::uint8_t out[16];
    md5_final(&s, out);
    EXPECT_EQ(to_hex(out), c.hex);
  }
}

TEST(Md5, EmptyAndNegativeLengthsReadNothing) {
  // A null pointer with a length of zero or less is never dereferenced.
  EXPECT_EQ(md5_hex(nullptr, 0), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(md5_hex(nullptr, -5), "d41d8cd98f00b204e9800998ecf8427e");
}

// Splits of one message across updates, each against the one-shot digest
// (itself checked against RFC 1321 above). pending_after is how many bytes
// wait in the context after the last update: the rules for when a full
// pending buffer is hashed are part of the context's contract.
struct SplitCase {
  const char* name;
  std::vector<std::int32_t> pieces;  // a negative piece is passed as is and adds nothing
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
};

TEST(Md5, SplitsMatchOneShot) {
  std::vector<std::uint8_t> msg(1024);
  for (std::size_t i = 0; i < msg.size(); ++i)
    msg[i] = static_cast<std::uint8_t>(i * 7 + 3);
  for (const auto& c : SPLIT_CASES) {
    SCOPED_TRACE(c.name);
    Md5State s;
    md5_init(&s);
    std::int32_t total = 0;
    for (std::int32_t piece : c.pieces) {
      md5_update(&s, msg.data() + total, piece);
      if (piece > 0) total += piece;
    }
    EXPECT_EQ(s.pending_len, c.pending_after);
    std::uint8_t out[16];
    md5_final(&s, out);
    EXPECT_EQ(to_hex(out), md5_hex(msg.data(), total));
  }
}

TEST(Md5, OddAddressesHashLikeAligned) {
  alignas(8) std::uint8_t buf[200 + 3];
  for (std::size_t i = 0; i < sizeof buf; ++i)
    buf[i] = static_cast<std::uint8_t>(i ^ 0x5a);
  std::uint8_t aligned[200];
  for (int offset = 1; offset <= 3; ++offset) {
    SCOPED_TRACE(offset);
    std::copy(buf + offset, buf + offset + 200, aligned);
    EXPECT_EQ(md5_hex(buf + offset, 200), md5_hex(aligned, 200));
  }
}

}  // namespace
