#include "digest/cpu_features.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>

using namespace cryptor;  // the library's C++ API

namespace {

// Empty pieces are dropped: "sha1,,sha2" gives two names and "" gives an empty set.
std::set<std::string> words_of(const std::string& text, char sep) {
  std::set<std::string> words;
  std::istringstream in(text);
  std::string w;
  while (std::getline(in, w, sep))
    if (!w.empty()) words.insert(w);
  return words;
}

std::set<std::string> names_of(std::uint32_t bits) {
  constexpr struct {
    std::uint32_t bit;
    const char* name;
  } NAMES[] = {{CPU_SHA1, "sha1"},   {CPU_SHA2, "sha2"},      {CPU_CRC32, "crc32"},
               {CPU_PMULL, "pmull"}, {CPU_PCLMUL, "pclmul"},  {CPU_VPCLMUL, "vpclmul"},
               {CPU_AVX2, "avx2"},   {CPU_AVX512F, "avx512f"}, {CPU_NEON, "neon"}};
  std::set<std::string> names;
  for (const auto& n : NAMES)
    if ((bits & n.bit) != 0) names.insert(n.name);
  return names;
}

std::string joined(const std::set<std::string>& names) {
  std::string s;
  for (const auto& n : names)
    s += n + " ";
  return s;
}

// The places of the bits in cpuid's words, from Intel's Software
// Developer's Manual (volume 2A, CPUID) and AMD's Programmer's Manual
// (volume 3, appendix E), and of XCR0's state components (volume 1, 13.1).
constexpr std::uint32_t PCLMUL = 1u << 1, SSSE3 = 1u << 9, SSE41 = 1u << 19, OSXSAVE = 1u << 27,
                        AVX = 1u << 28;  // leaf 1, ECX
constexpr std::uint32_t AVX2 = 1u << 5, AVX512F = 1u << 16, AVX512CD = 1u << 28, SHA = 1u << 29,
                        AVX512BW = 1u << 30, AVX512VL = 1u << 31;  // leaf 7, EBX
constexpr std::uint32_t VPCLMUL = 1u << 10;  // leaf 7, ECX
constexpr std::uint64_t X87_SSE_AVX = 0x7, OPMASK_ZMM = 0xE0;  // XCR0

// What a CPU of SSE4.1's generation reports in leaf 1, and the state a
// system that enables AVX-512 saves.
constexpr std::uint32_t BASE = SSSE3 | SSE41 | PCLMUL | OSXSAVE | AVX;
constexpr std::uint64_t ZMM_SAVED = X87_SSE_AVX | OPMASK_ZMM;

struct X86Case {
  const char* cpu;
  CpuidWords words;
  const char* names;
};
constexpr X86Case X86_CASES[] = {
    // Real CPUs and CPU models: the first three as cpuid and xgetbv read
    // them, the fourth from its published extensions.
    {"AMD EPYC (Zen 3): VPCLMULQDQ without AVX-512",
     {0xfffa3203, 0x219c07ab, 0x0040069c, 0x207},
     "avx2 pclmul sha1 sha2"},
    {"valgrind's CPU on that machine", {0x7ffafbff, 0x000427aa, 0, 0x7}, "avx2 pclmul"},
    {"qemu's Nehalem", {0x80982201, 0, 0, 0}, ""},
    {"qemu's Westmere", {0x82982203, 0, 0, 0}, "pclmul"},
    {"Ice Lake server",
     {BASE, AVX2 | AVX512F | AVX512BW | AVX512VL | SHA, VPCLMUL, ZMM_SAVED | 0x200},
     "avx2 avx512f pclmul sha1 sha2 vpclmul"},
    {"Knights Landing: AVX-512F without VL or BW",
     {BASE, AVX2 | AVX512F | AVX512CD, 0, ZMM_SAVED},
     "avx2 avx512f pclmul"},
    {"Haswell", {BASE, AVX2, 0, X87_SSE_AVX}, "avx2 pclmul"},
    // Partial CPUs, as a hypervisor may present them.
    {"SHA without SSSE3", {SSE41 | OSXSAVE, SHA, 0, X87_SSE_AVX}, ""},
    {"SHA without SSE4.1", {SSSE3 | OSXSAVE, SHA, 0, X87_SSE_AVX}, ""},
    {"PCLMULQDQ without SSE4.1", {PCLMUL | SSSE3, SHA, 0, 0}, ""},
    {"PCLMULQDQ without SSSE3", {PCLMUL | SSE41, 0, 0, 0}, ""},
    {"VPCLMULQDQ without PCLMULQDQ",
     {SSSE3 | SSE41 | OSXSAVE, AVX512F | AVX512VL, VPCLMUL, ZMM_SAVED},
     "avx512f"},
    {"AVX-512F and VPCLMULQDQ without VL or BW",
     {BASE, AVX512F, VPCLMUL, ZMM_SAVED},
     "avx512f pclmul"},
    {"AVX-512F, BW and VPCLMULQDQ without VL",
     {BASE, AVX512F | AVX512BW, VPCLMUL, ZMM_SAVED},
     "avx512f pclmul"},
    {"AVX-512F, VL and VPCLMULQDQ without BW",
     {BASE, AVX512F | AVX512VL, VPCLMUL, ZMM_SAVED},
     "avx512f pclmul vpclmul"},
    {"OSXSAVE off: XCR0 not read, whatever the word holds",
     {BASE & ~OSXSAVE, AVX2 | AVX512F | AVX512VL | SHA, VPCLMUL, ZMM_SAVED},
     "pclmul sha1 sha2"},
    {"the system saves AVX but not the ZMM state",
     {BASE, AVX2 | AVX512F | AVX512VL, VPCLMUL, X87_SSE_AVX},
     "avx2 pclmul"},
    {"the system saves the ZMM state but not the opmask registers",
     {BASE, AVX2 | AVX512F | AVX512VL, VPCLMUL, X87_SSE_AVX | 0xC0},
     "avx2 pclmul"},
    {"the system saves SSE but not AVX", {BASE, AVX2, 0, 0x3}, "pclmul"},
    {"AVX2 without AVX", {BASE & ~AVX, AVX2, 0, X87_SSE_AVX}, "pclmul"},
    {"no leaf 1 bits at all", {0, AVX2 | AVX512F | AVX512VL | SHA, VPCLMUL, ZMM_SAVED}, ""},
};

TEST(CpuFeatures, X86WordsDecode) {
  for (const auto& c : X86_CASES) {
    SCOPED_TRACE(c.cpu);
    EXPECT_EQ(joined(names_of(cpu_features_x86(c.words))), joined(words_of(c.names, ' ')));
  }
}

// The Linux ABI's AT_HWCAP and AT_HWCAP2 bits of 32-bit ARM
// (arch/arm/include/uapi/asm/hwcap.h).
constexpr std::uint64_t NEON = 1u << 12;
constexpr std::uint64_t A32_AES = 1u << 0, A32_PMULL = 1u << 1, A32_SHA1 = 1u << 2,
                        A32_SHA2 = 1u << 3, A32_CRC32 = 1u << 4;

struct ArmCase {
  const char* cpu;
  std::uint64_t hwcap, hwcap2;
  const char* names;
};
constexpr ArmCase ARM_CASES[] = {
    // As getauxval reads them under qemu-arm.
    {"qemu-arm's default CPU", 0x1fb0d7, 0x1f, "crc32 neon pmull sha1 sha2"},
    {"qemu-arm's Cortex-A15 (ARMv7)", 0x1fb8d7, 0, "neon"},
    {"qemu-arm's Cortex-A9 (ARMv7)", 0x8b8d7, 0, "neon"},
    {"qemu-arm's Cortex-R5F: VFPv3-D16 without NEON", 0x6e0d7, 0, ""},
    // From the cores' published extensions.
    {"Cortex-A53 without the crypto extension (CRC32 only)", 0x1fb8d7, A32_CRC32, "crc32 neon"},
    {"ARMv8 without PMULL", 0x1fb8d7, A32_SHA1 | A32_SHA2 | A32_CRC32, "crc32 neon sha1 sha2"},
    {"ARMv8 with AES and PMULL only", 0x1fb8d7, A32_AES | A32_PMULL, "neon pmull"},
    {"NEON alone", NEON, 0, "neon"},
    {"SHA-1 without SHA-2", 0x1fb8d7, A32_SHA1, "neon sha1"},
    {"SHA-2 without SHA-1", 0x1fb8d7, A32_SHA2 | A32_CRC32, "crc32 neon sha2"},
    {"the extensions without NEON: CRC32 alone needs none", 0x1fb8d7 & ~NEON, 0x1f, "crc32"},
};

TEST(CpuFeatures, ArmAuxvDecode) {
  for (const auto& c : ARM_CASES) {
    SCOPED_TRACE(c.cpu);
    EXPECT_EQ(joined(names_of(cpu_features_arm(c.hwcap, c.hwcap2))),
              joined(words_of(c.names, ' ')));
  }
}

// The Linux ABI's AT_HWCAP bits of AArch64 (arch/arm64/include/uapi/asm/hwcap.h).
constexpr std::uint64_t ASIMD = 1u << 1, A64_AES = 1u << 3, A64_PMULL = 1u << 4, A64_SHA1 = 1u << 5,
                        A64_SHA2 = 1u << 6, A64_CRC32 = 1u << 7;

constexpr ArmCase AARCH64_CASES[] = {
    // As getauxval reads them under qemu-aarch64.
    {"qemu-aarch64's default CPU", 0xecfffffb, 0x7f877fff, "crc32 neon pmull sha1 sha2"},
    {"qemu-aarch64's Cortex-A72", 0x8fb, 0, "crc32 neon pmull sha1 sha2"},
    // From the cores' published extensions.
    {"Cortex-A72 without the crypto extension (Raspberry Pi 4)", 0x887, 0, "crc32 neon"},
    {"ARMv8 without PMULL", ASIMD | A64_SHA1 | A64_SHA2 | A64_CRC32, 0, "crc32 neon sha1 sha2"},
    {"ARMv8 with AES and PMULL only", ASIMD | A64_AES | A64_PMULL, 0, "neon pmull"},
    {"Advanced SIMD alone", ASIMD, 0, "neon"},
    {"SHA-1 without SHA-2", ASIMD | A64_SHA1 | A64_PMULL, 0, "neon pmull sha1"},
    {"SHA-2 without SHA-1", ASIMD | A64_SHA2, 0, "neon sha2"},
    {"the extensions without Advanced SIMD", 0x8fb & ~ASIMD, 0, "crc32"},
};

TEST(CpuFeatures, Aarch64AuxvDecode) {
  for (const auto& c : AARCH64_CASES) {
    SCOPED_TRACE(c.cpu);
    EXPECT_EQ(joined(names_of(cpu_features_aarch64(c.hwcap))), joined(words_of(c.names, ' ')));
  }
}

TEST(CpuFeatures, EnvironmentMask) {
  struct Case {
    const char* text;
    std::uint32_t mask;
  };
  constexpr Case CASES[] = {
      {nullptr, 0},
      {"", 0},
      {" , ,", 0},
      {"none", CPU_ALL},
      {"-sha1", CPU_SHA1},
      {"-sha2", CPU_SHA2},
      {"-crc32", CPU_CRC32},
      {"-pmull", CPU_PMULL},
      {"-pclmul", CPU_PCLMUL},
      {"-vpclmul", CPU_VPCLMUL},
      {"-avx2", CPU_AVX2},
      {"-avx512f", CPU_AVX512F},
      {"-neon", CPU_NEON},
      {"-sha1,-vpclmul", CPU_SHA1 | CPU_VPCLMUL},
      {" -pmull , -crc32 ", CPU_PMULL | CPU_CRC32},
      {"-sha2 -sha2", CPU_SHA2},
      {"-sha1,none", CPU_ALL},
      // Words it does not know turn everything off.
      {"sha1", CPU_ALL},
      {"-sha", CPU_ALL},
      {"-sha1x", CPU_ALL},
      {"-", CPU_ALL},
      {"NONE", CPU_ALL},
      {"-sha1;-sha2", CPU_ALL},
  };
  for (const auto& c : CASES) {
    SCOPED_TRACE(c.text == nullptr ? "(null)" : c.text);
    EXPECT_EQ(cpu_features_mask(c.text), c.mask);
  }
}

// What the CPU running the test has, by our names, read by another hand
// than ours: on x86, libgcc's reading of cpuid and XCR0 (which valgrind's
// CPU answers too); elsewhere the extensions the kernel lists in
// /proc/cpuinfo.
std::optional<std::set<std::string>> reference_names() {
#if (defined(__x86_64__) || defined(__i386__)) && !defined(__clang__)
  std::set<std::string> names;
  const bool base = __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("sse4.1");
  if (base && __builtin_cpu_supports("sha")) names.insert({"sha1", "sha2"});
  if (base && __builtin_cpu_supports("pclmul")) {
    names.insert("pclmul");
    if (__builtin_cpu_supports("vpclmulqdq") && __builtin_cpu_supports("avx512f") &&
        __builtin_cpu_supports("avx512vl"))
      names.insert("vpclmul");
  }
  if (__builtin_cpu_supports("avx2")) names.insert("avx2");
  if (__builtin_cpu_supports("avx512f")) names.insert("avx512f");
  return names;
#else
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line;
  while (std::getline(cpuinfo, line)) {
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::string key = line.substr(0, line.find_first_of(" \t"));
    if (key != "flags" && key != "Features") continue;
    const auto f = words_of(line.substr(colon + 1), ' ');
    const auto has = [&](const char* n) { return f.count(n) != 0; };
    std::set<std::string> names;
#if defined(__x86_64__) || defined(__i386__)
    const bool base = has("ssse3") && has("sse4_1");
    if (has("sha_ni") && base) names.insert({"sha1", "sha2"});
    if (has("pclmulqdq") && base) names.insert("pclmul");
    if (has("pclmulqdq") && base && has("vpclmulqdq") && has("avx512f") && has("avx512vl"))
      names.insert("vpclmul");
    if (has("avx2")) names.insert("avx2");
    if (has("avx512f")) names.insert("avx512f");
#elif defined(__aarch64__) || defined(__arm__)
    for (const char* n : {"sha1", "sha2", "crc32", "pmull"})
      if (has(n)) names.insert(n);
    if (has("neon") || has("asimd")) names.insert("neon");
#endif
    return names;
  }
  return std::nullopt;
#endif
}

// Under an emulator, and in the runs with CRYPTOR_CPU_FEATURES=none, the
// configuration names in CRYPTOR_EXPECT_CPU (a comma list, empty for none)
// exactly the bits cpu_features must give. Otherwise they are the CPU's, by
// another reading, less those CRYPTOR_CPU_FEATURES turns off.
TEST(CpuFeatures, MatchTheCpu) {
  const auto found = names_of(cpu_features());
  if (const char* env = std::getenv("CRYPTOR_EXPECT_CPU")) {
    EXPECT_EQ(joined(found), joined(words_of(env, ',')));
    return;
  }
  const auto reference = reference_names();
  if (!reference) GTEST_SKIP() << "no CRYPTOR_EXPECT_CPU and no flags in /proc/cpuinfo";
  std::set<std::string> expected;
  const auto masked = names_of(cpu_features_mask(std::getenv("CRYPTOR_CPU_FEATURES")));
  for (const auto& n : *reference)
    if (masked.count(n) == 0) expected.insert(n);
  EXPECT_EQ(joined(found), joined(expected));
}

}  // namespace
