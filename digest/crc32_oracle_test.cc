// CRC-32 against zlib's crc32: random buffers of edge lengths at odd
// addresses, every byte value, and checksums continued over chunks.
#include <zlib.h>

#include <gtest/gtest.h>

#include <string>

#include "digest/crc32.h"
#include "digest/crc32_internal.h"
#include "testutil/rng.h"

using namespace cryptor;  // the library's C++ API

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

// A checksum continued over chunks, each cut at a random point, equals
// zlib's one-shot value; continuing from zlib's value of a prefix does too.
TEST(Crc32Oracle, UpdateContinuesOverChunks) {
  testutil::Rng rng;
  SCOPED_TRACE(rng.seed_note());
  Crc32Table table;
  crc32_build_table(&table);
  for (std::size_t len : {1u, 2u, 63u, 64u, 65u, 257u, 4096u, 5000u}) {
    const auto buf = rng.bytes(len);
    const std::uint32_t whole = zlib_crc32(buf.data(), len);
    for (int trial = 0; trial < 8; ++trial) {
      const std::size_t cut = rng.below(static_cast<std::uint32_t>(len + 1));
      SCOPED_TRACE("len " + std::to_string(len) + " cut " + std::to_string(cut));
      const auto head = static_cast<std::int32_t>(cut);
      const auto tail = static_cast<std::int32_t>(len - cut);
      const std::uint32_t first = crc32_update(0, buf.data(), head, &table);
      EXPECT_EQ(first, zlib_crc32(buf.data(), cut));
      EXPECT_EQ(crc32_update(first, buf.data() + cut, tail, &table), whole);
      EXPECT_EQ(crc32_update(zlib_crc32(buf.data(), cut), buf.data() + cut, tail, &table), whole);
    }
    EXPECT_EQ(crc32_update(0, buf.data(), static_cast<std::int32_t>(len), &table),
              crc32_compute(buf.data(), static_cast<std::int32_t>(len), &table));
  }
}

// An empty chunk, a negative length or a null pointer leaves the checksum as
// it was and reads no table.
TEST(Crc32Oracle, UpdateWithNothingKeepsTheChecksum) {
  const std::uint8_t byte = 0x31;
  const std::uint32_t crc = zlib_crc32(&byte, 1);
  EXPECT_EQ(crc32_update(crc, &byte, 0, nullptr), crc);
  EXPECT_EQ(crc32_update(crc, &byte, -5, nullptr), crc);
  EXPECT_EQ(crc32_update(crc, nullptr, 9, nullptr), crc);
}

}  // namespace
