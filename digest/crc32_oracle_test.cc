// CRC-32 against zlib's crc32: random buffers of edge lengths at odd
// addresses, and every byte value.
#include <zlib.h>

#include <gtest/gtest.h>

#include <string>

#include "digest/crc32.h"
#include "testutil/rng.h"

namespace {

std::uint32_t zlib_crc32(const std::uint8_t* data, std::size_t len) {
  return static_cast<std::uint32_t>(::crc32(0L, data, static_cast<uInt>(len)));
}

TEST(Crc32Oracle, RandomBuffersAtOddAddresses) {
  testutil::Rng rng;
  SCOPED_TRACE(rng.seed_note());
  Crc32Table table;
  crc32_build_table(&table);
  for (std::int32_t len : {1, 3, 4, 5, 55, 56, 63, 64, 65, 119, 120, 1000, 4096, 5000}) {
    for (std::size_t offset = 0; offset < 4; ++offset) {
      SCOPED_TRACE("len " + std::to_string(len) + " offset " + std::to_string(offset));
      const auto buf = rng.bytes(static_cast<std::size_t>(len));
      testutil::Misaligned at(buf, offset);
      EXPECT_EQ(crc32_compute(at.data(), len, &table), zlib_crc32(buf.data(), buf.size()));
    }
  }
}

TEST(Crc32Oracle, EveryByteValue) {
  Crc32Table table;
  crc32_build_table(&table);
  for (unsigned v = 0; v < 256; ++v) {
    SCOPED_TRACE(v);
    const std::uint8_t b = static_cast<std::uint8_t>(v);
    const std::uint8_t two[2] = {b, static_cast<std::uint8_t>(~b)};
    EXPECT_EQ(crc32_compute(&b, 1, &table), zlib_crc32(&b, 1));
    EXPECT_EQ(crc32_compute(two, 2, &table), zlib_crc32(two, 2));
  }
}

}  // namespace
