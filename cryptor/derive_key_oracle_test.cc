// derive_key evaluated in constant expressions, the way the build derives the
// cipher key of the default key, against OpenSSL's MD5: every key length from
// 0 to 1000 bytes, with every byte value (zero included) among the longer
// keys.
#include <openssl/evp.h>

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "cryptor/cryptor.h"
#include "testutil/hex.h"

using namespace cryptor;  // the library's C++ API

namespace {

using testutil::to_hex;
using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t MAX_LEN = 1000;

// Byte i of the key of length n. 131 is odd, so any 256 consecutive bytes
// hold every value once; the first byte of each key is n mod 256, so short
// keys start with zero too.
constexpr std::uint8_t key_byte(std::size_t n, std::size_t i) {
  return static_cast<std::uint8_t>(n + i * 131);
}

constexpr CryptKey derived_in_a_constant_expression(std::size_t n) {
  std::uint8_t key[MAX_LEN] = {};
  for (std::size_t i = 0; i < n; ++i)
    key[i] = key_byte(n, i);
  CryptKey out;
  derive_key(key, static_cast<std::int32_t>(n), &out);
  return out;
}

// One constant expression per length, each well inside the compilers'
// limits on the steps of one evaluation.
template <std::size_t N>
constexpr CryptKey DERIVED = derived_in_a_constant_expression(N);

template <std::size_t... N>
constexpr std::array<CryptKey, sizeof...(N)> derived_table(std::index_sequence<N...>) {
  return {DERIVED<N>...};
}
constexpr auto TABLE = derived_table(std::make_index_sequence<MAX_LEN + 1>{});

TEST(DeriveKeyOracle, ConstantEvaluationMatchesOpenSsl) {
  for (std::size_t n = 0; n <= MAX_LEN; ++n) {
    SCOPED_TRACE(n);
    Bytes key(n);
    for (std::size_t i = 0; i < n; ++i)
      key[i] = key_byte(n, i);
    Bytes expected(16, 0);
    if (n > 16) {
      unsigned md_len = 0;
      ASSERT_EQ(EVP_Digest(key.data(), n, expected.data(), &md_len, EVP_md5(), nullptr), 1);
      ASSERT_EQ(md_len, 16u);
    } else {
      std::copy(key.begin(), key.end(), expected.begin());
    }
    EXPECT_EQ(to_hex({TABLE[n].bytes, 16}), to_hex(expected));
    // The run-time path, through md5_compress, agrees.
    CryptKey at_run_time;
    derive_key(key.data(), static_cast<std::int32_t>(n), &at_run_time);
    EXPECT_EQ(to_hex({at_run_time.bytes, 16}), to_hex(expected));
  }
}

}  // namespace
