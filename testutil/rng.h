// A seeded random source for differential tests. The seed comes from
// CRYPTOR_TEST_SEED when set, otherwise from the clock; tests put seed_note()
// in a SCOPED_TRACE so a failure prints the seed that reproduces it.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace testutil {

class Rng {
 public:
  Rng() : seed_(initial_seed()), engine_(seed_) {}
  explicit Rng(std::uint64_t seed) : seed_(seed), engine_(seed) {}

  std::uint64_t seed() const { return seed_; }
  std::string seed_note() const { return "rerun with CRYPTOR_TEST_SEED=" + std::to_string(seed_); }

  std::uint32_t next_u32() { return static_cast<std::uint32_t>(engine_()); }

  // below returns a value in [0, bound); bound must be positive.
  std::uint32_t below(std::uint32_t bound) {
    return std::uniform_int_distribution<std::uint32_t>(0, bound - 1)(engine_);
  }

  std::vector<std::uint8_t> bytes(std::size_t n) {
    std::vector<std::uint8_t> v(n);
    for (auto& b : v)
      b = static_cast<std::uint8_t>(engine_());
    return v;
  }

 private:
  static std::uint64_t initial_seed() {
    if (const char* s = std::getenv("CRYPTOR_TEST_SEED")) return std::strtoull(s, nullptr, 10);
    return static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  }

  std::uint64_t seed_;
  std::mt19937_64 engine_;
};

// Misaligned copies a buffer to an offset of 0 to 3 bytes from a 4-aligned
// address, so the code under test sees the same bytes at an odd address.
class Misaligned {
 public:
  Misaligned(const std::vector<std::uint8_t>& bytes, std::size_t offset)
      : storage_(bytes.size() + 8), offset_(offset) {
    std::copy(bytes.begin(), bytes.end(), data());
  }
  std::uint8_t* data() {
    auto base = reinterpret_cast<std::uintptr_t>(storage_.data());
    std::size_t pad = (4 - base % 4) % 4;
    return storage_.data() + pad + offset_;
  }

 private:
  std::vector<std::uint8_t> storage_;
  std::size_t offset_;
};

}  // namespace testutil
