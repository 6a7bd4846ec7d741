// The properties MD5, SHA-1 and SHA-256 share as streaming hashes, checked
// for each of them: every way of cutting a message into updates gives the
// one-shot digest, lengths of zero or less add nothing, and the address of
// the bytes does not matter. The published examples are in each hash's own
// test file, and so are the rules of its context.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "testutil/digests.h"
#include "testutil/hex.h"
#include "testutil/rng.h"

using namespace cryptor;  // the library's C++ API

namespace {

using testutil::one_shot;
using testutil::to_hex;

template <class Hash>
class Digest : public ::testing::Test {};
using Hashes = ::testing::Types<testutil::Md5Hash, testutil::Sha1Hash, testutil::Sha256Hash>;
TYPED_TEST_SUITE(Digest, Hashes);

// Null data with a length of zero or less is never dereferenced, and real
// bytes with a negative length are not read either.
TYPED_TEST(Digest, EmptyAndNegativeLengthsReadNothing) {
  const std::uint8_t byte = 0x61;
  for (std::int32_t len : {0, -1, -5, INT_MIN}) {
    SCOPED_TRACE(len);
    EXPECT_EQ(to_hex(one_shot<TypeParam>(nullptr, len)), TypeParam::EMPTY);
    EXPECT_EQ(to_hex(one_shot<TypeParam>(&byte, len)), TypeParam::EMPTY);
  }
}

TYPED_TEST(Digest, SplitsMatchOneShot) {
  const auto msg = testutil::patterned(600);
  const std::vector<std::vector<std::int32_t>> splits = {
      {0, 1, 63, 64, 65},  {64, 0, 64, 1},     {55, 1},      {56},          {63, 1, 55},
      {65, 63, 64, 0, 54}, {1, 1, 1, 61, 200}, {119, 1, 64}, {300, 0, 300}, {-1, 10, -64, 90},
  };
  for (const auto& pieces : splits) {
    SCOPED_TRACE(::testing::PrintToString(pieces));
    std::int32_t total = 0;
    for (std::int32_t p : pieces)
      total += p > 0 ? p : 0;
    EXPECT_EQ(to_hex(testutil::in_pieces<TypeParam>(msg, pieces)),
              to_hex(one_shot<TypeParam>(msg.data(), total)));
  }
}

// Around the padding's edges: 55 and 56 bytes waiting at final need one or
// two blocks.
TYPED_TEST(Digest, ByteByByteMatchesOneShot) {
  constexpr std::size_t LENGTHS[] = {0, 1, 55, 56, 63, 64, 65, 119, 120, 200};
  for (std::size_t len : LENGTHS) {
    SCOPED_TRACE(len);
    const auto msg = testutil::patterned(len);
    EXPECT_EQ(to_hex(testutil::byte_by_byte<TypeParam>(msg)), to_hex(one_shot<TypeParam>(msg)));
  }
}

TYPED_TEST(Digest, OddAddressesHashLikeAligned) {
  const auto msg = testutil::patterned(200);
  const std::string want = to_hex(one_shot<TypeParam>(msg));
  for (std::size_t offset = 1; offset <= 3; ++offset) {
    SCOPED_TRACE(offset);
    testutil::Misaligned at(msg, offset);
    EXPECT_EQ(to_hex(one_shot<TypeParam>(at.data(), 200)), want);
  }
}

}  // namespace
