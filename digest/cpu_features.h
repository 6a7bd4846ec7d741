// Internal to digest/: which hash and checksum extensions the running CPU
// has, read at run time so that one build serves every CPU of its ABI (an
// armeabi-v7a build stays ARMv7 and still finds the ARMv8 instructions of
// the core that runs it). The modules pick their block functions from these
// bits; their picking functions take the bits as an argument, so that a
// test can feed any set. The decoding of the CPU's own words is a pure
// function of them for the same reason.
#pragma once

#include <cstdint>

namespace cryptor {

// The capability bits. Each is set only when every instruction the fast
// path needs is there and the system keeps the registers it uses.
//
// CPU_SHA1, CPU_SHA2: the SHA-1 and SHA-256 instructions (ARMv8 SHA1 and
// SHA2 with NEON; on x86 the SHA extensions with SSSE3 and SSE4.1).
inline constexpr std::uint32_t CPU_SHA1 = 1u << 0;
inline constexpr std::uint32_t CPU_SHA2 = 1u << 1;
// CPU_CRC32: the ARMv8 CRC32 instructions (ARM only).
inline constexpr std::uint32_t CPU_CRC32 = 1u << 2;
// CPU_PMULL: the ARMv8 64-bit polynomial multiply, PMULL/PMULL2, with NEON
// (ARM only).
inline constexpr std::uint32_t CPU_PMULL = 1u << 3;
// CPU_PCLMUL: PCLMULQDQ with SSSE3 and SSE4.1 (x86 only).
inline constexpr std::uint32_t CPU_PCLMUL = 1u << 4;
// CPU_VPCLMUL: VPCLMULQDQ with AVX-512F and AVX-512VL (the folding code
// uses no AVX-512BW instruction), the system saving the full vector state,
// and everything of CPU_PCLMUL (x86 only).
inline constexpr std::uint32_t CPU_VPCLMUL = 1u << 5;
// CPU_AVX2: AVX2, the system saving the YMM state (x86 only).
inline constexpr std::uint32_t CPU_AVX2 = 1u << 6;
// CPU_AVX512F: AVX-512F, the system saving the full vector state: the ZMM
// registers and the opmask registers (x86 only).
inline constexpr std::uint32_t CPU_AVX512F = 1u << 7;
// CPU_NEON: NEON, the 128-bit vectors of ARM (Advanced SIMD; every AArch64
// core has it, a 32-bit core may not). ARM only.
inline constexpr std::uint32_t CPU_NEON = 1u << 8;
// CPU_ALL: every bit above.
inline constexpr std::uint32_t CPU_ALL = CPU_SHA1 | CPU_SHA2 | CPU_CRC32 | CPU_PMULL | CPU_PCLMUL |
                                         CPU_VPCLMUL | CPU_AVX2 | CPU_AVX512F | CPU_NEON;

// CpuidWords holds what an x86 CPU and its system report, as the cpuid and
// xgetbv instructions give it: ECX of leaf 1, EBX and ECX of leaf 7
// subleaf 0 (0 on a CPU without leaf 7), and XCR0 (0 when leaf 1 clears
// OSXSAVE, since xgetbv then faults).
struct CpuidWords {
  std::uint32_t leaf1_ecx;
  std::uint32_t leaf7_ebx;
  std::uint32_t leaf7_ecx;
  std::uint64_t xcr0;
};

// cpu_features_x86 returns the capability bits of an x86 CPU (32 or 64-bit
// code) that reports words. It reads nothing else, so any CPU can be fed to
// it; XCR0 counts only when OSXSAVE is set.
std::uint32_t cpu_features_x86(const CpuidWords& words);

// cpu_features_arm returns the capability bits of a 32-bit ARM program on
// Linux whose auxiliary vector holds hwcap (AT_HWCAP) and hwcap2
// (AT_HWCAP2, where an ARMv8 core reports its extensions to AArch32 code).
std::uint32_t cpu_features_arm(std::uint64_t hwcap, std::uint64_t hwcap2);

// cpu_features_aarch64 returns the capability bits of an AArch64 program on
// Linux whose AT_HWCAP is hwcap.
std::uint32_t cpu_features_aarch64(std::uint64_t hwcap);

// cpu_features_mask returns the capability bits that the text of the
// environment variable CRYPTOR_CPU_FEATURES turns off: its words, separated
// by commas or spaces, are "none" (every bit) or "-" and a bit's name
// ("-sha1", "-sha2", "-crc32", "-pmull", "-pclmul", "-vpclmul", "-avx2",
// "-avx512f", "-neon": that bit).
// Any other word turns every bit off: the portable code gives the same
// results, so a misspelt word costs speed, never a wrong value. A null or
// empty text turns nothing off.
std::uint32_t cpu_features_mask(const char* text);

// cpu_features returns the capability bits of the CPU running the caller,
// less those that CRYPTOR_CPU_FEATURES turns off. The first call reads the
// CPU (getauxval on ARM, cpuid and xgetbv on x86) and the environment, and
// keeps the result in a relaxed atomic, the library's one value kept
// between calls; later changes of the environment have no effect. Threads
// that race on the first call each read the same bits, so no lock is taken
// and nothing runs at load time. On other processors it returns 0.
std::uint32_t cpu_features();

}  // namespace cryptor
