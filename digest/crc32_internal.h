// The library's own ways into the CRC-32 module, beside the toolkit's
// operations in digest/crc32.h: each of the ways the module computes a
// checksum, so that tests reach every one. Not installed: the tests use
// them.
#pragma once

#include <cstdint>

#include "digest/crc32.h"

namespace cryptor {

// Crc32Path names the ways crc32_update computes; each has a function below.
enum class Crc32Path : std::uint8_t { table, pclmul, vpclmul, armv8 };

// crc32_path returns the way crc32_update (and so crc32_compute) takes on a
// CPU with the capability bits features (digest/cpu_features.h): a hardware
// way only where this build has it and the bits hold everything it needs,
// otherwise the table. The choice changes no result.
Crc32Path crc32_path(std::uint32_t features);

// crc32_update_table is crc32_update through the table alone, on any CPU.
std::uint32_t crc32_update_table(std::uint32_t crc, const std::uint8_t* data, std::int32_t len,
                                 const Crc32Table* table);

// The hardware ways give the value of crc32_update_table for a table that
// crc32_build_table filled, and may compute it without reading the table.
// Each runs only on a CPU that has its extension.
#if defined(__x86_64__) || defined(__i386__)
// crc32_update_pclmul needs PCLMULQDQ, SSSE3 and SSE4.1.
std::uint32_t crc32_update_pclmul(std::uint32_t crc, const std::uint8_t* data, std::int32_t len,
                                  const Crc32Table* table);
// crc32_update_vpclmul needs VPCLMULQDQ, AVX-512F and AVX-512VL as well,
// with the 512-bit state enabled by the system (CPU_VPCLMUL).
std::uint32_t crc32_update_vpclmul(std::uint32_t crc, const std::uint8_t* data, std::int32_t len,
                                   const Crc32Table* table);
#endif
#if defined(__aarch64__) || defined(__arm__)
// crc32_update_armv8 needs the ARMv8 CRC32 instructions; it reads no table.
std::uint32_t crc32_update_armv8(std::uint32_t crc, const std::uint8_t* data, std::int32_t len,
                                 const Crc32Table* table);
#endif

}  // namespace cryptor
