// CRC-32 of IEEE 802.3 and ITU-T V.42: polynomial 0x04C11DB7, reflected in
// and out, register preset to 0xFFFFFFFF and the result complemented. The
// portable code reads a 256-entry table that the caller owns, one byte at a
// time; where the CPU has them (chosen at run time), the ARMv8 CRC32
// instructions or carry-less multiplication (PCLMULQDQ, VPCLMULQDQ with
// AVX-512) fold many bytes at once and give the same value. The module holds
// no table and no state: build a table once, then pass it to every
// computation.
#pragma once

#include "base/cxx20.h"

#include <cstdint>

namespace cryptor {

// Crc32Table holds the reflected CRC-32 table: entry i is the register after
// the byte value i has been fed into a zero register (entry 128 is
// 0xEDB88320). Only crc32_build_table writes it.
struct Crc32Table {
  std::uint32_t entries[256];
};

// crc32_build_table fills all 256 entries of table. Build it before any
// thread reads it; after that it is only read.
void crc32_build_table(Crc32Table* table);

// crc32_compute returns the CRC-32 of the len bytes at data, using a table
// filled by crc32_build_table. A null data or a len of zero or less reads no
// byte and gives 0, the CRC-32 of the empty message. Each call checksums one
// whole buffer (crc32_update below continues one). The table is only read,
// so threads may share it. On a CPU with CRC-32 or carry-less multiply
// instructions the value may be computed without reading the table: a table
// that crc32_build_table did not fill gives a meaningless result.
std::uint32_t crc32_compute(const std::uint8_t* data, std::int32_t len, const Crc32Table* table);

// crc32_update continues a CRC-32: given crc, the CRC-32 of some bytes m (0
// for the empty message), it returns the CRC-32 of m followed by the len
// bytes at data, using a table filled by crc32_build_table. So
// crc32_update(crc32_update(0, a, a_len, t), b, b_len, t) is the CRC-32 of a
// then b, and crc32_update(0, data, len, t) is crc32_compute(data, len, t).
// A null data or a len of zero or less reads no byte and returns crc. The
// table is only read, as for crc32_compute.
std::uint32_t crc32_update(std::uint32_t crc, const std::uint8_t* data, std::int32_t len,
                           const Crc32Table* table);

}  // namespace cryptor
