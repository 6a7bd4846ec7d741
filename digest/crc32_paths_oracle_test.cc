// Each way of computing CRC-32 that this CPU runs, called directly, against
// zlib's crc32: lengths around the edges of the 16-, 64- and 256-byte blocks
// that the kernels fold and of the words they read, inputs at offsets 0 to 3,
// a running checksum carried in, and a long input.
#include <zlib.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "digest/crc32.h"
#include "digest/crc32_internal.h"
#include "testutil/rng.h"

#if defined(__arm__) || defined(__aarch64__)
#include <sys/auxv.h>
#endif

using namespace cryptor;  // the library's C++ API

namespace {

using Update = std::uint32_t (*)(std::uint32_t, const std::uint8_t*, std::int32_t,
                                 const Crc32Table*);

struct Path {
  const char* name;
  Update update;
  bool runs;  // the CPU has the extension
};

// What the CPU has, asked independently of the library's own detection.
std::vector<Path> paths() {
  std::vector<Path> v{{"table", crc32_update_table, true}};
#if defined(__x86_64__) || defined(__i386__)
  const bool clmul = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("ssse3") &&
                     __builtin_cpu_supports("sse4.1");
  v.push_back({"pclmul", crc32_update_pclmul, clmul});
  v.push_back({"vpclmul", crc32_update_vpclmul,
               clmul && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
                   __builtin_cpu_supports("vpclmulqdq")});
#elif defined(__aarch64__)
  v.push_back(
      {"armv8", crc32_update_armv8, (getauxval(AT_HWCAP) & (1ul << 7)) != 0});  // HWCAP_CRC32
#elif defined(__arm__)
  v.push_back(
      {"armv8", crc32_update_armv8, (getauxval(AT_HWCAP2) & (1ul << 4)) != 0});  // HWCAP2_CRC32
#endif
  return v;
}

std::uint32_t zlib_crc32(std::uint32_t crc, const std::uint8_t* data, std::size_t len) {
  return static_cast<std::uint32_t>(::crc32(crc, data, static_cast<uInt>(len)));
}

// Every length up to 330 (every remainder after the 16-, 64- and 256-byte
// blocks and the 4- and 8-byte words, before and after the first block of
// each), then around the later block edges.
std::vector<std::size_t> lengths() {
  std::vector<std::size_t> v;
  for (std::size_t n = 1; n <= 330; ++n)
    v.push_back(n);
  for (std::size_t n : {383u, 384u, 511u, 512u, 513u, 527u, 575u, 576u, 1000u, 4096u, 4111u})
    v.push_back(n);
  return v;
}

TEST(Crc32Paths, EveryPathMatchesZlib) {
  testutil::Rng rng;
  SCOPED_TRACE(rng.seed_note());
  Crc32Table table;
  crc32_build_table(&table);
  for (const Path& path : paths()) {
    SCOPED_TRACE(path.name);
    if (!path.runs) continue;
    for (std::size_t len : lengths()) {
      const auto buf = rng.bytes(len);
      const std::uint32_t carried = rng.next_u32();
      for (std::size_t offset = 0; offset < 4; ++offset) {
        SCOPED_TRACE("len " + std::to_string(len) + " offset " + std::to_string(offset));
        testutil::Misaligned at(buf, offset);
        const auto n = static_cast<std::int32_t>(len);
        EXPECT_EQ(path.update(0, at.data(), n, &table), zlib_crc32(0, buf.data(), len));
        EXPECT_EQ(path.update(carried, at.data(), n, &table), zlib_crc32(carried, buf.data(), len));
      }
    }
  }
}

// A long input, and inputs of all ones and all zeros, where a lost carry or
// a constant off by one bit shows at once.
TEST(Crc32Paths, LongAndConstantInputsMatchZlib) {
  testutil::Rng rng;
  SCOPED_TRACE(rng.seed_note());
  Crc32Table table;
  crc32_build_table(&table);
  const std::size_t len = 65536 + 300 + 13;
  const std::vector<std::vector<std::uint8_t>> inputs{
      rng.bytes(len), std::vector<std::uint8_t>(len, 0xFF), std::vector<std::uint8_t>(len, 0)};
  for (const Path& path : paths()) {
    SCOPED_TRACE(path.name);
    if (!path.runs) continue;
    for (const auto& in : inputs)
      EXPECT_EQ(path.update(0, in.data(), static_cast<std::int32_t>(len), &table),
                zlib_crc32(0, in.data(), len));
  }
}

// Nothing to read: the checksum comes back as it was, and no table is read.
TEST(Crc32Paths, NothingToReadKeepsTheChecksum) {
  const std::uint8_t byte = 0x31;
  for (const Path& path : paths()) {
    SCOPED_TRACE(path.name);
    EXPECT_EQ(path.update(0x12345678, &byte, 0, nullptr), 0x12345678u);
    EXPECT_EQ(path.update(0x12345678, &byte, -1, nullptr), 0x12345678u);
    EXPECT_EQ(path.update(0x12345678, nullptr, 1, nullptr), 0x12345678u);
  }
}

}  // namespace
