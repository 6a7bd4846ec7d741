#include "digest/crc32.h"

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

std::uint32_t crc32_compute(const std::uint8_t* data, std::int32_t len, const Crc32Table* table) {
  if (data == nullptr) return 0;
  std::uint32_t c = 0xFFFFFFFF;
  // The index is the byte's unsigned value: the core never sees a plain char.
  for (std::int32_t k = 0; k < len; ++k)
    c = c >> 8 ^ table->entries[(c ^ data[k]) & 0xFF];
  return c ^ 0xFFFFFFFF;
}
