// Byte order, the one place where words meet bytes.
//
// Every load and store goes byte by byte, so it works at any address: views
// of Java arrays and offsets into frames may be odd, and 32-bit ARM faults or
// slows down on misaligned word access. All helpers are constexpr and read or
// write exactly the bytes they name.
#pragma once

#include <cstdint>

// load_u32_le reads p[0..3] as a 32-bit word, p[0] least significant.
constexpr std::uint32_t load_u32_le(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
         std::uint32_t{p[3]} << 24;
}

// store_u32_le writes word to out[0..3], least significant byte first.
constexpr void store_u32_le(std::uint32_t word, std::uint8_t* out) {
  out[0] = static_cast<std::uint8_t>(word);
  out[1] = static_cast<std::uint8_t>(word >> 8);
  out[2] = static_cast<std::uint8_t>(word >> 16);
  out[3] = static_cast<std::uint8_t>(word >> 24);
}

// load_u32_be reads p[0..3] as a 32-bit word, p[0] most significant.
constexpr std::uint32_t load_u32_be(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 |
         std::uint32_t{p[3]};
}

// store_u32_be writes word to out[0..3], most significant byte first.
constexpr void store_u32_be(std::uint32_t word, std::uint8_t* out) {
  out[0] = static_cast<std::uint8_t>(word >> 24);
  out[1] = static_cast<std::uint8_t>(word >> 16);
  out[2] = static_cast<std::uint8_t>(word >> 8);
  out[3] = static_cast<std::uint8_t>(word);
}
