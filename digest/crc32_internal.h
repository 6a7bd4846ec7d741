// The library's own ways into the CRC-32 module, beside the toolkit's two
// operations in digest/crc32.h. Not installed: the command and the tests use
// them.
#pragma once

#include <cstdint>

#include "digest/crc32.h"

// crc32_update continues a CRC-32: given crc, the CRC-32 of some bytes m (0
// for the empty message), it returns the CRC-32 of m followed by the len
// bytes at data, using a table filled by crc32_build_table. So
// crc32_update(crc32_update(0, a, a_len, t), b, b_len, t) is the CRC-32 of a
// then b, and crc32_update(0, data, len, t) is crc32_compute(data, len, t).
// A null data or a len of zero or less reads no byte and returns crc.
std::uint32_t crc32_update(std::uint32_t crc, const std::uint8_t* data, std::int32_t len,
                           const Crc32Table* table);
