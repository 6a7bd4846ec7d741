#include "digest/crc32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string_view>

#include "testutil/hex.h"

namespace {

Crc32Table built() {
  Crc32Table t;
  std::memset(&t, 0xA5, sizeof t);
  crc32_build_table(&t);
  return t;
}

std::uint32_t crc_of(std::string_view text, const Crc32Table& t) {
  const auto bytes = testutil::bytes_of(text);
  return crc32_compute(bytes.data(), static_cast<std::int32_t>(bytes.size()), &t);
}

// Entries of the standard reflected CRC-32 table (0xEDB88320), the table
// zlib and PNG use.
TEST(Crc32, TableEntries) {
  const Crc32Table t = built();
  EXPECT_EQ(t.entries[0], 0x00000000u);
  EXPECT_EQ(t.entries[1], 0x77073096u);
  EXPECT_EQ(t.entries[2], 0xEE0E612Cu);
  EXPECT_EQ(t.entries[128], 0xEDB88320u);
  EXPECT_EQ(t.entries[255], 0x2D02EF8Du);
}

struct CrcCase {
  std::string_view text;
  std::uint32_t crc;
};

// The check value of this CRC (the "CRC-32" entry of the CRC catalogues),
// and two more checksums from zlib's crc32.
constexpr CrcCase KNOWN[] = {
    {"123456789", 0xCBF43926},
    {"The quick brown fox jumps over the lazy dog", 0x414FA339},
    {"a", 0xE8B7BE43},
};

TEST(Crc32, KnownValues) {
  const Crc32Table t = built();
  for (const auto& c : KNOWN) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(crc_of(c.text, t), c.crc);
    EXPECT_EQ(crc_of(c.text, t), c.crc);  // no register carries into the next call
  }
}

// Bytes 0x80 and up index the table by their unsigned value. The expected
// value is zlib's crc32 of these three bytes.
TEST(Crc32, HighBytesIndexUnsigned) {
  const Crc32Table t = built();
  const std::uint8_t bytes[] = {0x80, 0xFF, 0x10};
  EXPECT_EQ(crc32_compute(bytes, 3, &t), 0x90E72F84u);
}

TEST(Crc32, EmptyNegativeAndNullGiveZero) {
  const Crc32Table t = built();
  const std::uint8_t byte = 0x31;
  EXPECT_EQ(crc32_compute(&byte, 0, &t), 0u);
  EXPECT_EQ(crc32_compute(&byte, -1, &t), 0u);
  EXPECT_EQ(crc32_compute(nullptr, 0, &t), 0u);
  EXPECT_EQ(crc32_compute(nullptr, 9, &t), 0u);
  // A null data pointer does not read the table either.
  EXPECT_EQ(crc32_compute(nullptr, 9, nullptr), 0u);
}

}  // namespace
