// Internal to cryptor/: the constant and the mixing of one XXTEA step, as
// the published algorithm has them, for the one-message cipher
// (cryptor/cryptor.cc), the batch's two messages side by side
// (cryptor/cryptor_batch.cc) and the lane kernels, which spell the same
// mixing in their vectors.
#pragma once

#include "base/cxx20.h"

#include <cstdint>

namespace cryptor {

inline constexpr std::uint32_t XXTEA_DELTA = 0x9E3779B9;

// The mixing of one step: y is the word after the one being changed, z the
// word before it, k the key word k[(p & 3) ^ e] of its position p.
constexpr std::uint32_t xxtea_mx(std::uint32_t y, std::uint32_t z, std::uint32_t sum,
                                 std::uint32_t k) {
  return (((y << 2) ^ (z >> 5)) + ((z << 4) ^ (y >> 3))) ^ ((sum ^ y) + (k ^ z));
}

}  // namespace cryptor
