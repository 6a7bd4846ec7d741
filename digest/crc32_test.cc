#include "digest/crc32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string_view>

#include "digest/cpu_features.h"
#include "digest/crc32_internal.h"
#include "testutil/hex.h"

using namespace cryptor;  // the library's C++ API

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
    // The table loop itself, whichever way this CPU takes.
    const auto bytes = testutil::bytes_of(c.text);
    EXPECT_EQ(crc32_update_table(0, bytes.data(), static_cast<std::int32_t>(bytes.size()), &t),
              c.crc);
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

// The way taken follows the capability bits it is given: a hardware way only
// when every extension it needs is there, and only in the build that has it.
TEST(Crc32, PathFollowsTheCapabilityBits) {
  using P = Crc32Path;
  struct Case {
    std::uint32_t bits;
    Crc32Path on_x86, on_arm;
  };
  constexpr std::uint32_t ALL =
      CPU_SHA1 | CPU_SHA2 | CPU_CRC32 | CPU_PMULL | CPU_PCLMUL | CPU_VPCLMUL;
  constexpr Case CASES[] = {
      {0, P::table, P::table},
      {CPU_PCLMUL, P::pclmul, P::table},
      {CPU_PCLMUL | CPU_VPCLMUL, P::vpclmul, P::table},
      {CPU_VPCLMUL, P::table, P::table},  // the short tail needs PCLMULQDQ
      {CPU_CRC32, P::table, P::armv8},
      {CPU_PMULL, P::table, P::table},
      {CPU_SHA1 | CPU_SHA2, P::table, P::table},
      {ALL, P::vpclmul, P::armv8},
  };
  for (const auto& c : CASES) {
    SCOPED_TRACE(c.bits);
#if defined(__x86_64__) || defined(__i386__)
    EXPECT_EQ(crc32_path(c.bits), c.on_x86);
#elif defined(__aarch64__) || defined(__arm__)
    EXPECT_EQ(crc32_path(c.bits), c.on_arm);
#else
    EXPECT_EQ(crc32_path(c.bits), P::table);
#endif
  }
}

}  // namespace
