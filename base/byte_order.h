// Byte order, the one place where words meet bytes.
//
// Each load and store is a 4-byte std::memcpy between the bytes and a word,
// plus a byte swap where the host order differs. That works at any address
// (views of Java arrays and offsets into frames may be odd) and compiles to
// one load or store on x86-64, ARMv7 and AArch64: compilers do not use the
// alignment-faulting forms (LDRD, LDM) for a byte-pointer memcpy, and they
// do not reliably merge four byte accesses into one. Never cast a byte
// pointer to a word pointer instead.
//
// The little-endian pair is also usable in constant expressions, where they
// go byte by byte (MD5 runs there when the build derives the default key).
#pragma once

#include "base/cxx20.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace cryptor {

static_assert(std::endian::native == std::endian::little || std::endian::native == std::endian::big,
              "mixed-endian hosts are not supported");

// load_u32_le reads p[0..3] as a 32-bit word, p[0] least significant.
constexpr std::uint32_t load_u32_le(const std::uint8_t* p) {
  if (std::is_constant_evaluated()) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
  }
  std::uint32_t w;
  std::memcpy(&w, p, 4);
  return std::endian::native == std::endian::little ? w : __builtin_bswap32(w);
}

// store_u32_le writes word to out[0..3], least significant byte first.
constexpr void store_u32_le(std::uint32_t word, std::uint8_t* out) {
  if (std::is_constant_evaluated()) {
    for (unsigned i = 0; i < 4; ++i)
      out[i] = static_cast<std::uint8_t>(word >> (8 * i));
    return;
  }
  const std::uint32_t w =
      std::endian::native == std::endian::little ? word : __builtin_bswap32(word);
  std::memcpy(out, &w, 4);
}

// load_u32_be reads p[0..3] as a 32-bit word, p[0] most significant.
inline std::uint32_t load_u32_be(const std::uint8_t* p) {
  std::uint32_t w;
  std::memcpy(&w, p, 4);
  return std::endian::native == std::endian::big ? w : __builtin_bswap32(w);
}

// store_u32_be writes word to out[0..3], most significant byte first.
inline void store_u32_be(std::uint32_t word, std::uint8_t* out) {
  const std::uint32_t w = std::endian::native == std::endian::big ? word : __builtin_bswap32(word);
  std::memcpy(out, &w, 4);
}

}  // namespace cryptor
