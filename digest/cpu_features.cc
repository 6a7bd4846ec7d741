#include "digest/cpu_features.h"

#include <atomic>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#elif defined(__aarch64__) || defined(__arm__)
#include <sys/auxv.h>
#endif

namespace {

#if defined(__x86_64__) || defined(__i386__)

// XCR0 is read only after cpuid says that the system enabled XSAVE.
[[gnu::target("xsave")]] std::uint64_t read_xcr0() {
  return static_cast<std::uint64_t>(_xgetbv(0));
}

std::uint32_t read_bits() {
  unsigned a = 0, b = 0, c1 = 0, d = 0;
  if (__get_cpuid(1, &a, &b, &c1, &d) == 0) return 0;
  unsigned b7 = 0, c7 = 0;
  if (__get_cpuid_count(7, 0, &a, &b7, &c7, &d) == 0) b7 = c7 = 0;

  const bool ssse3 = (c1 & (1u << 9)) != 0;
  const bool sse41 = (c1 & (1u << 19)) != 0;
  const bool pclmul = (c1 & (1u << 1)) != 0;
  const bool osxsave = (c1 & (1u << 27)) != 0;
  const bool sha = (b7 & (1u << 29)) != 0;
  const bool avx512 = (b7 & (1u << 16)) != 0 && (b7 & (1u << 31)) != 0;  // F and VL
  const bool vpclmul = (c7 & (1u << 10)) != 0;
  // SSE, AVX, the mask registers and both halves of the ZMM state.
  constexpr std::uint64_t ZMM_STATE = 0xE6;
  const bool zmm_saved = osxsave && (read_xcr0() & ZMM_STATE) == ZMM_STATE;

  std::uint32_t bits = 0;
  if (sha && ssse3 && sse41) bits |= CPU_SHA1 | CPU_SHA2;
  if (pclmul && ssse3 && sse41) {
    bits |= CPU_PCLMUL;
    if (vpclmul && avx512 && zmm_saved) bits |= CPU_VPCLMUL;
  }
  return bits;
}

#elif defined(__aarch64__)

// The AArch64 AT_HWCAP bits of the Linux ABI.
constexpr unsigned long HW_ASIMD = 1ul << 1;
constexpr unsigned long HW_PMULL = 1ul << 4;
constexpr unsigned long HW_SHA1 = 1ul << 5;
constexpr unsigned long HW_SHA2 = 1ul << 6;
constexpr unsigned long HW_CRC32 = 1ul << 7;

std::uint32_t read_bits() {
  const unsigned long hw = getauxval(AT_HWCAP);
  std::uint32_t bits = 0;
  if ((hw & HW_CRC32) != 0) bits |= CPU_CRC32;
  if ((hw & HW_ASIMD) != 0) {
    if ((hw & HW_SHA1) != 0) bits |= CPU_SHA1;
    if ((hw & HW_SHA2) != 0) bits |= CPU_SHA2;
    if ((hw & HW_PMULL) != 0) bits |= CPU_PMULL;
  }
  return bits;
}

#elif defined(__arm__)

// The 32-bit ARM AT_HWCAP and AT_HWCAP2 bits of the Linux ABI: an ARMv8
// core running AArch32 code reports its extensions in AT_HWCAP2.
constexpr unsigned long HW_NEON = 1ul << 12;
constexpr unsigned long HW2_PMULL = 1ul << 1;
constexpr unsigned long HW2_SHA1 = 1ul << 2;
constexpr unsigned long HW2_SHA2 = 1ul << 3;
constexpr unsigned long HW2_CRC32 = 1ul << 4;

std::uint32_t read_bits() {
  const unsigned long hw = getauxval(AT_HWCAP);
  const unsigned long hw2 = getauxval(AT_HWCAP2);
  std::uint32_t bits = 0;
  if ((hw2 & HW2_CRC32) != 0) bits |= CPU_CRC32;
  if ((hw & HW_NEON) != 0) {
    if ((hw2 & HW2_SHA1) != 0) bits |= CPU_SHA1;
    if ((hw2 & HW2_SHA2) != 0) bits |= CPU_SHA2;
    if ((hw2 & HW2_PMULL) != 0) bits |= CPU_PMULL;
  }
  return bits;
}

#else

std::uint32_t read_bits() { return 0; }

#endif

// The one value the library keeps between calls: the bits with KNOWN set
// once read, 0 before. It is constant-initialised, and every thread that
// writes it writes the same value, so relaxed order is enough.
constexpr std::uint32_t KNOWN = 1u << 31;
constinit std::atomic<std::uint32_t> cached_bits{0};

}  // namespace

std::uint32_t cpu_features_read() { return read_bits(); }

std::uint32_t cpu_features() {
  std::uint32_t bits = cached_bits.load(std::memory_order_relaxed);
  if (bits == 0) {
    bits = read_bits() | KNOWN;
    cached_bits.store(bits, std::memory_order_relaxed);
  }
  return bits & ~KNOWN;
}
