// CRC-32 with the ARMv8 CRC32 instructions, in AArch64 and in AArch32. Their
// polynomial is this module's (CRC32B/H/W/X, not the CRC32C forms), and they
// take the register and the data reflected, as the table does, so each
// instruction stands for 1 to 8 table steps. The function is compiled for
// ARMv8 with CRC by a target attribute, so the 32-bit build stays an ARMv7
// build; the caller runs it only where the CPU has the extension.
//
// Folding with PMULL is not used: it takes more instructions per byte than
// one CRC32 instruction per word, which is what the cores of 32-bit devices
// pay for.
#include "digest/crc32_internal.h"

#if defined(__aarch64__) || defined(__arm__)

#include <cstddef>
#include <cstring>

namespace cryptor {

// clang 14 declares the ACLE CRC intrinsics only when the whole file targets
// the extension, so the builtins are named directly: the same names in clang
// for both states, gcc's own for each.
#if defined(__clang__) && defined(__aarch64__)
#define CRC_TARGET [[gnu::target("crc")]]
#define CRC32B __builtin_arm_crc32b
#define CRC32H __builtin_arm_crc32h
#define CRC32W __builtin_arm_crc32w
#define CRC32X __builtin_arm_crc32d
#elif defined(__clang__)
#define CRC_TARGET [[gnu::target("crc,v8")]]
#define CRC32B __builtin_arm_crc32b
#define CRC32H __builtin_arm_crc32h
#define CRC32W __builtin_arm_crc32w
#elif defined(__aarch64__)
#define CRC_TARGET [[gnu::target("+crc")]]
#define CRC32B __builtin_aarch64_crc32b
#define CRC32H __builtin_aarch64_crc32h
#define CRC32W __builtin_aarch64_crc32w
#define CRC32X __builtin_aarch64_crc32x
#else
#define CRC_TARGET [[gnu::target("arch=armv8-a+crc")]]
#define CRC32B __builtin_arm_crc32b
#define CRC32H __builtin_arm_crc32h
#define CRC32W __builtin_arm_crc32w
#endif

namespace {

// The words are read in the host's order, little-endian on every target of
// the library: the instructions take the first byte in the low bits. A load
// of its own rather than base/byte_order.h's, because it carries the target
// attribute: clang 19 does not inline a function without it into one with
// it on 32-bit ARM, and the calls took 1.375 instructions a byte, not 0.625.
template <class Word>
CRC_TARGET inline Word load(const std::uint8_t* p) {
  Word w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

}  // namespace

CRC_TARGET std::uint32_t crc32_update_armv8(std::uint32_t crc, const std::uint8_t* data,
                                            std::int32_t len, const Crc32Table* /*table*/) {
  if (data == nullptr || len <= 0) return crc;
  std::uint32_t c = ~crc;
  const std::uint8_t* p = data;
  auto n = static_cast<std::size_t>(len);
  // 64 bytes a pass on AArch64 and 32 on AArch32, written out (gcc does not
  // unroll an inner loop at -O2): the loop's own count, compare and branch
  // are then a fifth of the instructions or less.
#if defined(__aarch64__)
  for (; n >= 64; p += 64, n -= 64) {
    c = CRC32X(c, load<std::uint64_t>(p));
    c = CRC32X(c, load<std::uint64_t>(p + 8));
    c = CRC32X(c, load<std::uint64_t>(p + 16));
    c = CRC32X(c, load<std::uint64_t>(p + 24));
    c = CRC32X(c, load<std::uint64_t>(p + 32));
    c = CRC32X(c, load<std::uint64_t>(p + 40));
    c = CRC32X(c, load<std::uint64_t>(p + 48));
    c = CRC32X(c, load<std::uint64_t>(p + 56));
  }
  for (; n >= 8; p += 8, n -= 8)
    c = CRC32X(c, load<std::uint64_t>(p));
#else
  for (; n >= 32; p += 32, n -= 32) {
    c = CRC32W(c, load<std::uint32_t>(p));
    c = CRC32W(c, load<std::uint32_t>(p + 4));
    c = CRC32W(c, load<std::uint32_t>(p + 8));
    c = CRC32W(c, load<std::uint32_t>(p + 12));
    c = CRC32W(c, load<std::uint32_t>(p + 16));
    c = CRC32W(c, load<std::uint32_t>(p + 20));
    c = CRC32W(c, load<std::uint32_t>(p + 24));
    c = CRC32W(c, load<std::uint32_t>(p + 28));
  }
  for (; n >= 8; p += 8, n -= 8) {
    c = CRC32W(c, load<std::uint32_t>(p));
    c = CRC32W(c, load<std::uint32_t>(p + 4));
  }
#endif
  if (n >= 4) {
    c = CRC32W(c, load<std::uint32_t>(p));
    p += 4;
    n -= 4;
  }
  if (n >= 2) {
    c = CRC32H(c, load<std::uint16_t>(p));
    p += 2;
    n -= 2;
  }
  if (n != 0) c = CRC32B(c, *p);
  return ~c;
}

}  // namespace cryptor

#endif
