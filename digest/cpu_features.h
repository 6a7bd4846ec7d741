// Internal to digest/: which hash and checksum extensions the running CPU
// has, read at run time so that one build serves every CPU of its ABI (an
// armeabi-v7a build stays ARMv7 and still finds the ARMv8 instructions of
// the core that runs it). The modules pick their block functions from these
// bits; their picking functions take the bits as an argument, so that a
// test can feed any set.
#pragma once

#include <cstdint>

// The capability bits. Each is set only when every instruction the fast
// path needs is there and the system keeps the registers it uses.
//
// CPU_SHA1, CPU_SHA2: the SHA-1 and SHA-256 instructions (ARMv8 SHA1 and
// SHA2 with NEON; on x86 the SHA extensions with SSSE3 and SSE4.1).
inline constexpr std::uint32_t CPU_SHA1 = 1u << 0;
inline constexpr std::uint32_t CPU_SHA2 = 1u << 1;
// CPU_CRC32: the ARMv8 CRC32 instructions (ARM only).
inline constexpr std::uint32_t CPU_CRC32 = 1u << 2;
// CPU_PMULL: the ARMv8 64-bit polynomial multiply, PMULL/PMULL2 (ARM only).
inline constexpr std::uint32_t CPU_PMULL = 1u << 3;
// CPU_PCLMUL: PCLMULQDQ with SSSE3 and SSE4.1 (x86 only).
inline constexpr std::uint32_t CPU_PCLMUL = 1u << 4;
// CPU_VPCLMUL: VPCLMULQDQ with AVX-512F and AVX-512VL (the folding code
// uses no AVX-512BW instruction), the system saving the full vector state,
// and everything of CPU_PCLMUL (x86 only).
inline constexpr std::uint32_t CPU_VPCLMUL = 1u << 5;

// cpu_features returns the capability bits of the CPU running the caller.
// The first call reads them (getauxval on ARM, cpuid and xgetbv on x86) and
// keeps them in a relaxed atomic; threads that race on the first call each
// read the same bits, so no lock is taken and nothing runs at load time. On
// other processors it returns 0.
std::uint32_t cpu_features();

// cpu_features_read reads the bits again, without the cache.
std::uint32_t cpu_features_read();
