#include "digest/crc32.h"

#include "digest/crc32_internal.h"

#include "digest/cpu_features.h"

namespace cryptor {

namespace {

constexpr std::uint32_t POLY = 0x04C11DB7;

constexpr std::uint32_t reverse_bits(std::uint32_t x, unsigned width) {
  std::uint32_t r = 0;
  for (unsigned i = 0; i < width; ++i) {
    r = r << 1 | (x & 1);
    x >>= 1;
  }
  return r;
}

}  // namespace

void crc32_build_table(Crc32Table* table) {
  // Built the non-reflected way, MSB first, with the bit order reversed on
  // the way in and out: the entries are those of the reflected table.
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t r = reverse_bits(i, 8) << 24;
    for (unsigned bit = 0; bit < 8; ++bit)
      r = (r & 0x80000000u) != 0 ? r << 1 ^ POLY : r << 1;
    table->entries[i] = reverse_bits(r, 32);
  }
}

std::uint32_t crc32_update_table(std::uint32_t crc, const std::uint8_t* data, std::int32_t len,
                                 const Crc32Table* table) {
  // A len of zero or less runs no pass, so only the null pointer is tested:
  // with len beside it, gcc keeps a second index in the loop (docs/tuning.md).
  if (data == nullptr) return crc;
  // The register is the complement of the CRC so far: preset 0xFFFFFFFF for
  // the empty message.
  std::uint32_t c = ~crc;
  // The index is the byte's unsigned value: the core never sees a plain char.
  for (std::int32_t k = 0; k < len; ++k)
    c = c >> 8 ^ table->entries[(c ^ data[k]) & 0xFF];
  return ~c;
}

Crc32Path crc32_path(std::uint32_t features) {
#if defined(__x86_64__) || defined(__i386__)
  if ((features & CPU_VPCLMUL) != 0 && (features & CPU_PCLMUL) != 0) return Crc32Path::vpclmul;
  if ((features & CPU_PCLMUL) != 0) return Crc32Path::pclmul;
#elif defined(__aarch64__) || defined(__arm__)
  if ((features & CPU_CRC32) != 0) return Crc32Path::armv8;
#endif
  (void)features;
  return Crc32Path::table;
}

std::uint32_t crc32_update(std::uint32_t crc, const std::uint8_t* data, std::int32_t len,
                           const Crc32Table* table) {
  switch (crc32_path(cpu_features())) {
#if defined(__x86_64__) || defined(__i386__)
    case Crc32Path::vpclmul:
      return crc32_update_vpclmul(crc, data, len, table);
    case Crc32Path::pclmul:
      return crc32_update_pclmul(crc, data, len, table);
#elif defined(__aarch64__) || defined(__arm__)
    case Crc32Path::armv8:
      return crc32_update_armv8(crc, data, len, table);
#endif
    default:
      return crc32_update_table(crc, data, len, table);
  }
}

std::uint32_t crc32_compute(const std::uint8_t* data, std::int32_t len, const Crc32Table* table) {
  return crc32_update(0, data, len, table);
}

}  // namespace cryptor
