// The conformance vectors that every language's tests read
// (tests/vectors/vectors.json), through the C API: encrypt, both decrypts,
// make password and TEA framed decrypt. A null key_hex is the default key:
// those cases run only when this build's default key is the one the file
// was written for. A null result is a refusal.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "libcryptor.h"
#include "testutil/hex.h"

namespace {

using testutil::from_hex;
using testutil::to_hex;
using Bytes = std::vector<std::uint8_t>;
using Json = nlohmann::json;

constexpr std::uint8_t DIRTY = 0xA5;
constexpr std::size_t CANARY = 8;

Json load() {
  std::ifstream file(CRYPTOR_VECTORS_FILE);
  EXPECT_TRUE(file) << "cannot read " << CRYPTOR_VECTORS_FILE;
  return Json::parse(file, nullptr, /*allow_exceptions=*/true, /*ignore_comments=*/false);
}

const Json& vectors() {
  static const Json v = load();
  return v;
}

// The key of a case: its bytes, or none for the default key. An empty key
// is passed as a pointer to nothing, never as null.
struct Key {
  bool is_default;
  Bytes bytes;
  const std::uint8_t* data() const {
    static const std::uint8_t nothing = 0;
    if (is_default) return nullptr;
    return bytes.empty() ? &nothing : bytes.data();
  }
  std::size_t len() const { return bytes.size(); }
};
Key key_of(const Json& c) {
  if (c.at("key_hex").is_null()) return {true, {}};
  return {false, from_hex(c.at("key_hex").get<std::string>())};
}

// Whether this build can run the cases of the default key.
bool default_key_matches() {
  return vectors().at("default_key_hex").get<std::string>() == CRYPTOR_TEST_DEFAULT_KEY_HEX;
}

// Runs body for each case of section, skipping default-key cases where the
// build's default key is another; returns how many ran.
template <class Body>
int for_each_case(const char* section, Body body) {
  int ran = 0;
  for (const Json& c : vectors().at(section)) {
    const Key key = key_of(c);
    if (key.is_default && !default_key_matches()) continue;
    SCOPED_TRACE(c.at("name").get<std::string>());
    body(c, key);
    ++ran;
  }
  return ran;
}

Bytes hex_field(const Json& c, const char* name) { return from_hex(c.at(name).get<std::string>()); }

TEST(CapiVectors, Encrypt) {
  const int ran = for_each_case("encrypt", [](const Json& c, const Key& key) {
    const Bytes plain = hex_field(c, "plain_hex");
    const std::string want = c.at("cipher_hex").get<std::string>();
    const std::ptrdiff_t size = cryptor_encrypted_size(plain.size());
    ASSERT_EQ(size, static_cast<std::ptrdiff_t>(want.size() / 2));
    Bytes out(static_cast<std::size_t>(size) + CANARY, DIRTY);
    ASSERT_EQ(cryptor_encrypt(plain.data(), plain.size(), key.data(), key.len(), out.data(),
                              static_cast<std::size_t>(size)),
              size);
    EXPECT_EQ(to_hex({out.data(), static_cast<std::size_t>(size)}), want);
    EXPECT_EQ(Bytes(out.end() - CANARY, out.end()), Bytes(CANARY, DIRTY));
  });
  EXPECT_GT(ran, 0);
}

// Each decrypt against its column: the plaintext, or a refusal.
TEST(CapiVectors, Decrypt) {
  const int ran = for_each_case("decrypt", [](const Json& c, const Key& key) {
    const Bytes cipher = hex_field(c, "cipher_hex");
    const struct {
      const char* column;
      ptrdiff_t (*decrypt)(const std::uint8_t*, std::size_t, const std::uint8_t*, std::size_t,
                           std::uint8_t*, std::size_t);
    } modes[] = {{"lenient", cryptor_decrypt_lenient}, {"strict", cryptor_decrypt}};
    for (const auto& mode : modes) {
      SCOPED_TRACE(mode.column);
      const Json& want = c.at(mode.column);
      Bytes out(cipher.size() + CANARY, DIRTY);
      const std::ptrdiff_t r = mode.decrypt(cipher.data(), cipher.size(), key.data(), key.len(),
                                            out.data(), cipher.size());
      EXPECT_EQ(Bytes(out.end() - CANARY, out.end()), Bytes(CANARY, DIRTY));
      if (want.is_null()) {
        EXPECT_LT(r, 0);
        continue;
      }
      ASSERT_GE(r, 0);
      EXPECT_EQ(to_hex({out.data(), static_cast<std::size_t>(r)}), want.get<std::string>());
    }
  });
  EXPECT_GT(ran, 0);
}

TEST(CapiVectors, MakePassword) {
  const int ran = for_each_case("make_password", [](const Json& c, const Key& key) {
    Bytes out(CRYPTOR_PASSWORD_MAX + CANARY, DIRTY);
    const std::ptrdiff_t n = cryptor_make_password(key.data(), key.len(), out.data());
    ASSERT_GE(n, 0);
    EXPECT_EQ(to_hex({out.data(), static_cast<std::size_t>(n)}),
              c.at("password_hex").get<std::string>());
    EXPECT_EQ(Bytes(out.end() - CANARY, out.end()), Bytes(CANARY, DIRTY));
  });
  EXPECT_GT(ran, 0);
}

TEST(CapiVectors, TeaFramedDecrypt) {
  const int ran = for_each_case("tea_framed_decrypt", [](const Json& c, const Key& key) {
    const Bytes cipher = hex_field(c, "cipher_hex");
    Bytes out(cipher.size() + CANARY, DIRTY);
    const std::ptrdiff_t r = cryptor_tea_framed_decrypt(cipher.data(), cipher.size(), key.data(),
                                                        key.len(), out.data(), cipher.size());
    EXPECT_EQ(Bytes(out.end() - CANARY, out.end()), Bytes(CANARY, DIRTY));
    const Json& want = c.at("plain_hex");
    if (want.is_null()) {
      EXPECT_LT(r, 0);
      return;
    }
    ASSERT_GE(r, 0);
    EXPECT_EQ(to_hex({out.data(), static_cast<std::size_t>(r)}), want.get<std::string>());
  });
  EXPECT_GT(ran, 0);
}

}  // namespace
