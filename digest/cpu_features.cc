#include "digest/cpu_features.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#elif defined(__aarch64__) || defined(__arm__)
#include <sys/auxv.h>
#endif

namespace cryptor {

namespace {

constexpr bool has(std::uint64_t word, unsigned bit) { return (word >> bit & 1) != 0; }

// The x86 bits, by their places in the words of CpuidWords.
constexpr unsigned L1_PCLMUL = 1, L1_SSSE3 = 9, L1_SSE41 = 19, L1_OSXSAVE = 27, L1_AVX = 28;
constexpr unsigned L7B_AVX2 = 5, L7B_AVX512F = 16, L7B_SHA = 29, L7B_AVX512VL = 31;
constexpr unsigned L7C_VPCLMUL = 10;
// XCR0's SSE, AVX, opmask and both ZMM state bits: the registers the
// 512-bit folding uses, which the system must save.
constexpr std::uint64_t ZMM_STATE = 0xE6;
// XCR0's SSE and AVX state bits: the YMM registers.
constexpr std::uint64_t YMM_STATE = 0x6;

// The 32-bit ARM AT_HWCAP and AT_HWCAP2 bits of the Linux ABI.
constexpr unsigned ARM_HW_NEON = 12;
constexpr unsigned ARM_HW2_PMULL = 1, ARM_HW2_SHA1 = 2, ARM_HW2_SHA2 = 3, ARM_HW2_CRC32 = 4;

// The AArch64 AT_HWCAP bits of the Linux ABI.
constexpr unsigned A64_HW_ASIMD = 1, A64_HW_PMULL = 4, A64_HW_SHA1 = 5, A64_HW_SHA2 = 6,
                   A64_HW_CRC32 = 7;

// The names CRYPTOR_CPU_FEATURES gives the bits.
struct Name {
  const char* text;
  std::uint32_t bit;
};
constexpr Name NAMES[] = {{"sha1", CPU_SHA1},   {"sha2", CPU_SHA2},      {"crc32", CPU_CRC32},
                          {"pmull", CPU_PMULL}, {"pclmul", CPU_PCLMUL},  {"vpclmul", CPU_VPCLMUL},
                          {"avx2", CPU_AVX2},   {"avx512f", CPU_AVX512F}, {"neon", CPU_NEON}};

// Whether the len characters at word spell text exactly.
bool spells(const char* word, std::size_t len, const char* text) {
  std::size_t i = 0;
  for (; i < len; ++i)
    if (text[i] != word[i]) return false;
  return text[i] == '\0';
}

// The bits one word of CRYPTOR_CPU_FEATURES turns off.
std::uint32_t word_mask(const char* word, std::size_t len) {
  if (spells(word, len, "none")) return CPU_ALL;
  if (len > 1 && word[0] == '-') {
    for (const Name& n : NAMES)
      if (spells(word + 1, len - 1, n.text)) return n.bit;
  }
  return CPU_ALL;
}

#if defined(__x86_64__) || defined(__i386__)

// XCR0 is read only after cpuid says that the system enabled XSAVE.
[[gnu::target("xsave")]] std::uint64_t read_xcr0() {
  return static_cast<std::uint64_t>(_xgetbv(0));
}

std::uint32_t read_bits() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid(1, &a, &b, &c, &d) == 0) return 0;
  CpuidWords words{c, 0, 0, 0};
  if (__get_cpuid_count(7, 0, &a, &b, &c, &d) != 0) {
    words.leaf7_ebx = b;
    words.leaf7_ecx = c;
  }
  if (has(words.leaf1_ecx, L1_OSXSAVE)) words.xcr0 = read_xcr0();
  return cpu_features_x86(words);
}

#elif defined(__aarch64__)

std::uint32_t read_bits() { return cpu_features_aarch64(getauxval(AT_HWCAP)); }

#elif defined(__arm__)

std::uint32_t read_bits() { return cpu_features_arm(getauxval(AT_HWCAP), getauxval(AT_HWCAP2)); }

#else

std::uint32_t read_bits() { return 0; }

#endif

// The one value the library keeps between calls: the bits with KNOWN set
// once read, 0 before. It is constant-initialised, and every thread that
// writes it writes the same value, so relaxed order is enough. It holds the
// effect of CRYPTOR_CPU_FEATURES as well, so the environment is read once,
// with the CPU, and needs no value of its own: read on every call it would
// cost a scan of the environment in each hash update, and a choice that
// could change within a process would leave a test unsure of the path that
// ran.
constexpr std::uint32_t KNOWN = 1u << 31;
constinit std::atomic<std::uint32_t> cached_bits{0};

}  // namespace

std::uint32_t cpu_features_x86(const CpuidWords& words) {
  const bool ssse3_sse41 = has(words.leaf1_ecx, L1_SSSE3) && has(words.leaf1_ecx, L1_SSE41);
  const bool zmm_saved = has(words.leaf1_ecx, L1_OSXSAVE) && (words.xcr0 & ZMM_STATE) == ZMM_STATE;
  const bool ymm_saved = has(words.leaf1_ecx, L1_OSXSAVE) && (words.xcr0 & YMM_STATE) == YMM_STATE;
  std::uint32_t bits = 0;
  if (has(words.leaf7_ebx, L7B_AVX2) && has(words.leaf1_ecx, L1_AVX) && ymm_saved) bits |= CPU_AVX2;
  if (has(words.leaf7_ebx, L7B_AVX512F) && zmm_saved) bits |= CPU_AVX512F;
  if (has(words.leaf7_ebx, L7B_SHA) && ssse3_sse41) bits |= CPU_SHA1 | CPU_SHA2;
  if (has(words.leaf1_ecx, L1_PCLMUL) && ssse3_sse41) {
    bits |= CPU_PCLMUL;
    if (has(words.leaf7_ecx, L7C_VPCLMUL) && has(words.leaf7_ebx, L7B_AVX512F) &&
        has(words.leaf7_ebx, L7B_AVX512VL) && zmm_saved)
      bits |= CPU_VPCLMUL;
  }
  return bits;
}

std::uint32_t cpu_features_arm(std::uint64_t hwcap, std::uint64_t hwcap2) {
  std::uint32_t bits = 0;
  if (has(hwcap2, ARM_HW2_CRC32)) bits |= CPU_CRC32;
  if (has(hwcap, ARM_HW_NEON)) {
    bits |= CPU_NEON;
    if (has(hwcap2, ARM_HW2_SHA1)) bits |= CPU_SHA1;
    if (has(hwcap2, ARM_HW2_SHA2)) bits |= CPU_SHA2;
    if (has(hwcap2, ARM_HW2_PMULL)) bits |= CPU_PMULL;
  }
  return bits;
}

std::uint32_t cpu_features_aarch64(std::uint64_t hwcap) {
  std::uint32_t bits = 0;
  if (has(hwcap, A64_HW_CRC32)) bits |= CPU_CRC32;
  if (has(hwcap, A64_HW_ASIMD)) {
    bits |= CPU_NEON;
    if (has(hwcap, A64_HW_SHA1)) bits |= CPU_SHA1;
    if (has(hwcap, A64_HW_SHA2)) bits |= CPU_SHA2;
    if (has(hwcap, A64_HW_PMULL)) bits |= CPU_PMULL;
  }
  return bits;
}

std::uint32_t cpu_features_mask(const char* text) {
  if (text == nullptr) return 0;
  std::uint32_t mask = 0;
  const char* p = text;
  for (;;) {
    while (*p == ',' || *p == ' ')
      ++p;
    if (*p == '\0') return mask;
    const char* const word = p;
    while (*p != '\0' && *p != ',' && *p != ' ')
      ++p;
    mask |= word_mask(word, static_cast<std::size_t>(p - word));
  }
}

std::uint32_t cpu_features() {
  std::uint32_t bits = cached_bits.load(std::memory_order_relaxed);
  if (bits == 0) {
    bits = (read_bits() & ~cpu_features_mask(std::getenv("CRYPTOR_CPU_FEATURES"))) | KNOWN;
    cached_bits.store(bits, std::memory_order_relaxed);
  }
  return bits & ~KNOWN;
}

}  // namespace cryptor
