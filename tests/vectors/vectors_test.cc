// The core against the conformance vectors (vectors.json, worked out by
// make_vectors.py from the formats alone): cryptor_encrypt, cryptor_decrypt
// (the "lenient" column), cryptor_decrypt_strict (the "strict" column),
// derive_key as make password, and the TEA framed decrypt. A null key_hex is the build's default
// key; those cases run only when the build has the factory key that the file was written for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "cryptor/cryptor.h"
#include "cryptor/default_key.h"
#include "tea/tea_framed.h"
#include "testutil/hex.h"

using namespace cryptor;  // the library's C++ API

namespace {

using testutil::from_hex;
using testutil::to_hex;
using Bytes = std::vector<std::uint8_t>;
using nlohmann::json;

std::int32_t len_of(const Bytes& b) { return static_cast<std::int32_t>(b.size()); }

const json& vectors() {
  static const json file = [] {
    std::ifstream in(CRYPTOR_VECTORS_FILE);
    EXPECT_TRUE(in) << "cannot read " << CRYPTOR_VECTORS_FILE;
    return json::parse(in);
  }();
  return file;
}

// The cases of one section; there must be some.
const json& section(const char* name) {
  const json& cases = vectors().at(name);
  EXPECT_FALSE(cases.empty()) << name;
  return cases;
}

bool has_factory_key() {
  return to_hex({default_key, static_cast<std::size_t>(default_key_len)}) ==
         vectors().at("default_key_hex").get<std::string>();
}

// The key bytes of a case: the build's default key for null, which the file
// describes only when the build has the factory key; nullopt then skips.
std::optional<Bytes> key_of(const json& c) {
  if (!c.at("key_hex").is_null()) return from_hex(c.at("key_hex").get<std::string>());
  if (!has_factory_key()) return std::nullopt;
  return Bytes(default_key, default_key + default_key_len);
}

Bytes bytes_at(const json& c, const char* field) {
  return from_hex(c.at(field).get<std::string>());
}

// An expected plaintext, or nullopt for a refusal.
std::optional<Bytes> maybe_bytes_at(const json& c, const char* field) {
  if (c.at(field).is_null()) return std::nullopt;
  return bytes_at(c, field);
}

TEST(Vectors, Encrypt) {
  for (const json& c : section("encrypt")) {
    SCOPED_TRACE(c.at("name").get<std::string>());
    const auto key = key_of(c);
    if (!key) continue;
    const Bytes plain = bytes_at(c, "plain_hex");
    Bytes out(plain.size() + 8);
    const std::int32_t n = cryptor_encrypt(plain.data(), len_of(plain), key->data(), len_of(*key),
                                           out.data(), len_of(out));
    ASSERT_GT(n, 0);
    out.resize(static_cast<std::size_t>(n));
    EXPECT_EQ(to_hex(out), c.at("cipher_hex").get<std::string>());
  }
}

// The output starts dirty, so a wipe has to be written, not found.
constexpr std::uint8_t DIRTY = 0xA5;

// check_decrypt runs one of the decrypts over every case and compares its
// result with the column: the plaintext, or CRYPTOR_E_DECRYPT for null. With
// wipes, a refusal after the length check must leave all in_len bytes of out
// zero (the strict decrypt's promise: no unchecked plaintext stays behind).
template <class Decrypt>
void check_decrypt(const char* column, Decrypt decrypt, bool wipes) {
  for (const json& c : section("decrypt")) {
    SCOPED_TRACE(c.at("name").get<std::string>());
    const auto key = key_of(c);
    if (!key) continue;
    const Bytes cipher = bytes_at(c, "cipher_hex");
    Bytes out(cipher.size() + 1, DIRTY);
    const std::int32_t r =
        decrypt(cipher.data(), len_of(cipher), key->data(), len_of(*key), out.data(), len_of(out));
    const auto expected = maybe_bytes_at(c, column);
    if (!expected) {
      EXPECT_EQ(r, CRYPTOR_E_DECRYPT);
      if (wipes && cipher.size() % 4 == 0) {
        out.resize(cipher.size());
        EXPECT_EQ(to_hex(out), to_hex(Bytes(cipher.size(), 0)));
      }
      continue;
    }
    ASSERT_GE(r, 0);
    out.resize(static_cast<std::size_t>(r));
    EXPECT_EQ(to_hex(out), to_hex(*expected));
  }
}

TEST(Vectors, DecryptLenient) { check_decrypt("lenient", cryptor_decrypt, false); }

TEST(Vectors, DecryptStrict) { check_decrypt("strict", cryptor_decrypt_strict, true); }

TEST(Vectors, MakePassword) {
  for (const json& c : section("make_password")) {
    SCOPED_TRACE(c.at("name").get<std::string>());
    const auto key = key_of(c);
    if (!key) continue;
    CryptKey derived;
    derive_key(key->data(), len_of(*key), &derived);
    const std::size_t n = std::min<std::size_t>(key->size(), 16);
    EXPECT_EQ(to_hex({derived.bytes, n}), c.at("password_hex").get<std::string>());
  }
}

TEST(Vectors, TeaFramedDecrypt) {
  for (const json& c : section("tea_framed_decrypt")) {
    SCOPED_TRACE(c.at("name").get<std::string>());
    const Bytes key = bytes_at(c, "key_hex");
    const Bytes cipher = bytes_at(c, "cipher_hex");
    Bytes out(cipher.size());
    const std::int32_t r = tea_framed_decrypt_checked(cipher.data(), len_of(cipher), key.data(),
                                                      len_of(key), out.data(), len_of(out));
    const auto expected = maybe_bytes_at(c, "plain_hex");
    if (!expected) {
      EXPECT_LT(r, 0);
      continue;
    }
    ASSERT_GE(r, 0);
    out.resize(static_cast<std::size_t>(r));
    EXPECT_EQ(to_hex(out), to_hex(*expected));
  }
}

}  // namespace
