// The C API of libcryptor.h, called as a C program calls it: published
// answers through every function, streaming against one-shot, OpenSSL and
// zlib as oracles where the configuration has them, and the header's
// contract: the error codes and their names, null pointers, the formats'
// limits, every alias a function allows, the HMAC contexts, the default key,
// strict refusals, TEA's zero tail and random fill, sizes and capacities,
// with canary bytes after every output.
#include "libcryptor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "testutil/hex.h"
#include "testutil/published.h"
#include "testutil/reference.h"
#include "testutil/rng.h"
#include "testutil/stack_probe.h"

#ifdef CRYPTOR_HAVE_PEERS
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <zlib.h>
#endif

namespace {

using testutil::bytes_of;
using testutil::from_hex;
using testutil::to_hex;
using Bytes = std::vector<std::uint8_t>;
namespace ref = testutil::ref;

Bytes rep(std::uint8_t b, std::size_t n) { return Bytes(n, b); }
std::size_t sz(std::ptrdiff_t n) { return static_cast<std::size_t>(n); }

// Outputs start with this byte and carry CANARY bytes of it after their
// capacity, which no call may touch.
constexpr std::uint8_t DIRTY = 0xA5;
constexpr std::size_t CANARY = 16;

bool untouched(const std::uint8_t* buf, std::size_t from, std::size_t to) {
  return std::all_of(buf + from, buf + to, [](std::uint8_t b) { return b == DIRTY; });
}
bool untouched(const Bytes& buf, std::size_t from) {
  return untouched(buf.data(), from, buf.size());
}
bool all_zero(const void* p, std::size_t n) {
  const auto* b = static_cast<const std::uint8_t*>(p);
  return std::all_of(b, b + n, [](std::uint8_t x) { return x == 0; });
}

// ---- Errors and the version -----------------------------------------------

// Every code is negative and distinct, and cryptor_strerror names each with a
// sentence of its own; lengths are "success", other negatives unknown.
TEST(CapiErrors, EveryCodeIsDistinctAndNamed) {
  const int codes[] = {CRYPTOR_E_ARG,   CRYPTOR_E_SPACE, CRYPTOR_E_LENGTH,
                       CRYPTOR_E_FRAME, CRYPTOR_E_TAIL,  CRYPTOR_E_RANDOM};
  std::set<int> values;
  std::set<std::string> names;
  const std::string success = cryptor_strerror(0);
  const std::string unknown = cryptor_strerror(-1000);
  EXPECT_EQ(success, "success");
  EXPECT_EQ(unknown, "unknown error");
  for (int code : codes) {
    SCOPED_TRACE(code);
    EXPECT_LT(code, 0);
    values.insert(code);
    const char* name = cryptor_strerror(code);
    ASSERT_NE(name, nullptr);
    EXPECT_NE(name, success);
    EXPECT_NE(name, unknown);
    names.insert(name);
  }
  EXPECT_EQ(values.size(), std::size(codes));
  EXPECT_EQ(names.size(), std::size(codes));
  for (int length : {1, 16, INT_MAX})
    EXPECT_EQ(cryptor_strerror(length), success) << length;
  for (int other : {-7, INT_MIN})
    EXPECT_EQ(cryptor_strerror(other), unknown) << other;
}

// The header's version macros, the library's string and the project's.
TEST(Capi, Version) {
  char spelled[32];
  std::snprintf(spelled, sizeof spelled, "%d.%d.%d", CRYPTOR_VERSION_MAJOR, CRYPTOR_VERSION_MINOR,
                CRYPTOR_VERSION_PATCH);
  EXPECT_STREQ(spelled, CRYPTOR_VERSION_STRING);
  EXPECT_STREQ(cryptor_version(), CRYPTOR_VERSION_STRING);
  EXPECT_STREQ(cryptor_version(), CRYPTOR_TEST_VERSION);
}

// ---- Digests --------------------------------------------------------------

// One hash of the C API: its contexts, its functions and its HMAC's.
struct Md5 {
  using Ctx = cryptor_md5_ctx;
  using MacCtx = cryptor_hmac_md5_ctx;
  static constexpr std::size_t LEN = CRYPTOR_MD5_LEN;
  static constexpr auto init = cryptor_md5_init;
  static constexpr auto update = cryptor_md5_update;
  static constexpr auto final = cryptor_md5_final;
  static constexpr auto oneshot = cryptor_md5;
  static constexpr auto mac_init = cryptor_hmac_md5_init;
  static constexpr auto mac_update = cryptor_hmac_md5_update;
  static constexpr auto mac_final = cryptor_hmac_md5_final;
  static constexpr auto mac = cryptor_hmac_md5;
#ifdef CRYPTOR_HAVE_PEERS
  static const EVP_MD* md() { return EVP_md5(); }
#endif
};
struct Sha1 {
  using Ctx = cryptor_sha1_ctx;
  using MacCtx = cryptor_hmac_sha1_ctx;
  static constexpr std::size_t LEN = CRYPTOR_SHA1_LEN;
  static constexpr auto init = cryptor_sha1_init;
  static constexpr auto update = cryptor_sha1_update;
  static constexpr auto final = cryptor_sha1_final;
  static constexpr auto oneshot = cryptor_sha1;
  static constexpr auto mac_init = cryptor_hmac_sha1_init;
  static constexpr auto mac_update = cryptor_hmac_sha1_update;
  static constexpr auto mac_final = cryptor_hmac_sha1_final;
  static constexpr auto mac = cryptor_hmac_sha1;
#ifdef CRYPTOR_HAVE_PEERS
  static const EVP_MD* md() { return EVP_sha1(); }
#endif
};
struct Sha256 {
  using Ctx = cryptor_sha256_ctx;
  using MacCtx = cryptor_hmac_sha256_ctx;
  static constexpr std::size_t LEN = CRYPTOR_SHA256_LEN;
  static constexpr auto init = cryptor_sha256_init;
  static constexpr auto update = cryptor_sha256_update;
  static constexpr auto final = cryptor_sha256_final;
  static constexpr auto oneshot = cryptor_sha256;
  static constexpr auto mac_init = cryptor_hmac_sha256_init;
  static constexpr auto mac_update = cryptor_hmac_sha256_update;
  static constexpr auto mac_final = cryptor_hmac_sha256_final;
  static constexpr auto mac = cryptor_hmac_sha256;
#ifdef CRYPTOR_HAVE_PEERS
  static const EVP_MD* md() { return EVP_sha256(); }
#endif
};

// The digest of msg through the one-shot form, with CANARY bytes checked
// after the output.
template <class Hash>
std::string digest(const Bytes& msg) {
  Bytes out(Hash::LEN + CANARY, DIRTY);
  EXPECT_EQ(Hash::oneshot(msg.data(), msg.size(), out.data()), 0);
  EXPECT_TRUE(untouched(out, Hash::LEN));
  return to_hex({out.data(), Hash::LEN});
}

// The digest of msg through init, one update per piece of the cuts, final.
template <class Hash>
std::string digest_in_pieces(const Bytes& msg, const std::vector<std::size_t>& cuts) {
  typename Hash::Ctx ctx;
  Hash::init(&ctx);
  std::size_t at = 0;
  for (std::size_t cut : cuts) {
    EXPECT_EQ(Hash::update(&ctx, msg.data() + at, cut - at), 0);
    at = cut;
  }
  EXPECT_EQ(Hash::update(&ctx, msg.data() + at, msg.size() - at), 0);
  std::uint8_t out[Hash::LEN];
  Hash::final(&ctx, out);
  return to_hex({out, Hash::LEN});
}

struct DigestCase {
  std::string msg;
  std::string_view hex;
};

// Through the one-shot form, split in two at every point, and a byte at a
// time.
template <class Hash>
void check_digests(const std::vector<DigestCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.msg.substr(0, 80));
    const Bytes msg = bytes_of(c.msg);
    EXPECT_EQ(digest<Hash>(msg), c.hex);
    if (msg.size() > 200) continue;
    std::vector<std::size_t> every;
    for (std::size_t cut = 0; cut <= msg.size(); ++cut) {
      EXPECT_EQ(digest_in_pieces<Hash>(msg, {cut}), c.hex) << "cut at " << cut;
      every.push_back(cut);
    }
    EXPECT_EQ(digest_in_pieces<Hash>(msg, every), c.hex);
  }
}

const std::string MILLION_A(1000000, 'a');
const std::string FIPS_448 = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
const std::string FIPS_896 =
    "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopq"
    "rs"
    "mnopqrstnopqrstu";

// RFC 1321, appendix A.5
TEST(CapiDigest, Md5Rfc1321) {
  check_digests<Md5>({
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"1234567890123456789012345678901234567890123456789012345678901234567890123456789"
       "0",
       "57edf4a22be3c955ac49da2e2107b67a"},
  });
}

// FIPS 180-4's examples (the NIST example values): one block, two blocks,
// the 896-bit message and a million times 'a'.
TEST(CapiDigest, Sha1Fips180) {
  check_digests<Sha1>({
      {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {FIPS_448, "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {FIPS_896, "a49b2446a02c645bf419f995b67091253a04a259"},
      {MILLION_A, "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
  });
}

TEST(CapiDigest, Sha256Fips180) {
  check_digests<Sha256>({
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {FIPS_448, "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {FIPS_896, "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {MILLION_A, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  });
}

// A context holds no pointer: a copy taken halfway finishes the message as
// the original does. Every final wipes its context.
TEST(CapiDigest, ContextsCopyBytewiseAndFinalWipes) {
  const Bytes msg = bytes_of(FIPS_896);
  cryptor_sha256_ctx ctx, copy;
  cryptor_sha256_init(&ctx);
  cryptor_sha256_update(&ctx, msg.data(), 70);
  std::memcpy(&copy, &ctx, sizeof ctx);
  cryptor_sha256_update(&copy, msg.data() + 70, msg.size() - 70);
  std::uint8_t out[32];
  cryptor_sha256_final(&copy, out);
  EXPECT_EQ(to_hex(out), "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1");
  EXPECT_TRUE(all_zero(&copy, sizeof copy));

  cryptor_md5_ctx md5;
  cryptor_md5_init(&md5);
  cryptor_md5_update(&md5, msg.data(), 3);
  cryptor_md5_final(&md5, out);
  EXPECT_EQ(to_hex({out, 16}), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_TRUE(all_zero(&md5, sizeof md5));
  cryptor_sha1_ctx sha1;
  cryptor_sha1_init(&sha1);
  cryptor_sha1_update(&sha1, msg.data(), 3);
  cryptor_sha1_final(&sha1, out);
  EXPECT_EQ(to_hex({out, 20}), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_TRUE(all_zero(&sha1, sizeof sha1));
}

struct MacCase {
  Bytes key;
  Bytes data;
  std::string_view hex;  // shorter than the MAC where the source truncates it
};

// Through the one-shot form and through init, updates split at every
// seventh point, and final, which takes no key and wipes the context.
template <class Hash>
void check_macs(const std::vector<MacCase>& cases) {
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE("case " + std::to_string(i + 1));
    const std::size_t shown = c.hex.size() / 2;
    std::uint8_t out[Hash::LEN + CANARY];
    std::memset(out, DIRTY, sizeof out);
    EXPECT_EQ(Hash::mac(c.data.data(), c.data.size(), c.key.data(), c.key.size(), out), 0);
    EXPECT_EQ(to_hex({out, shown}), c.hex);
    EXPECT_TRUE(untouched(out, Hash::LEN, sizeof out));
    for (std::size_t cut = 0; cut <= c.data.size(); cut += 7) {
      typename Hash::MacCtx ctx;
      ASSERT_EQ(Hash::mac_init(&ctx, c.key.data(), c.key.size()), 0);
      EXPECT_EQ(Hash::mac_update(&ctx, c.data.data(), cut), 0);
      EXPECT_EQ(Hash::mac_update(&ctx, c.data.data() + cut, c.data.size() - cut), 0);
      Hash::mac_final(&ctx, out);
      EXPECT_EQ(to_hex({out, shown}), c.hex) << "cut at " << cut;
      EXPECT_TRUE(all_zero(&ctx, sizeof ctx)) << "cut at " << cut;
    }
  }
}

Bytes counting_key() {
  Bytes k;
  for (std::uint8_t b = 1; b <= 25; ++b)
    k.push_back(b);
  return k;
}
const Bytes HASH_KEY_FIRST = bytes_of("Test Using Larger Than Block-Size Key - Hash Key First");
const Bytes LARGER_DATA =
    bytes_of("Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data");

// RFC 2202, section 2
TEST(CapiHmac, Md5Rfc2202) {
  check_macs<Md5>({
      {rep(0x0b, 16), bytes_of("Hi There"), "9294727a3638bb1c13f48ef8158bfc9d"},
      {bytes_of("Jefe"), bytes_of("what do ya want for nothing?"),
       "750c783e6ab0b503eaa86e310a5db738"},
      {rep(0xaa, 16), rep(0xdd, 50), "56be34521d144c88dbb8c733f0e8b3f6"},
      {counting_key(), rep(0xcd, 50), "697eaf0aca3a3aea3a75164746ffaa79"},
      {rep(0x0c, 16), bytes_of("Test With Truncation"), "56461ef2342edc00f9bab995690efd4c"},
      {rep(0xaa, 80), HASH_KEY_FIRST, "6b1ab7fe4bd7bf8f0b62e6ce61b9d0cd"},
      {rep(0xaa, 80), LARGER_DATA, "6f630fad67cda0ee1fb1f562db3aa53e"},
  });
}

// RFC 2202, section 3
TEST(CapiHmac, Sha1Rfc2202) {
  check_macs<Sha1>({
      {rep(0x0b, 20), bytes_of("Hi There"), "b617318655057264e28bc0b6fb378c8ef146be00"},
      {bytes_of("Jefe"), bytes_of("what do ya want for nothing?"),
       "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
      {rep(0xaa, 20), rep(0xdd, 50), "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
      {counting_key(), rep(0xcd, 50), "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
      {rep(0x0c, 20), bytes_of("Test With Truncation"), "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04"},
      {rep(0xaa, 80), HASH_KEY_FIRST, "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
      {rep(0xaa, 80), LARGER_DATA, "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"},
  });
}

// RFC 4231, section 4 (test case 5 truncated to 128 bits, as published)
TEST(CapiHmac, Sha256Rfc4231) {
  check_macs<Sha256>({
      {rep(0x0b, 20), bytes_of("Hi There"),
       "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {bytes_of("Jefe"), bytes_of("what do ya want for nothing?"),
       "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {rep(0xaa, 20), rep(0xdd, 50),
       "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
      {counting_key(), rep(0xcd, 50),
       "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
      {rep(0x0c, 20), bytes_of("Test With Truncation"), "a3b6167473100ee06e0c796c2955552b"},
      {rep(0xaa, 131), HASH_KEY_FIRST,
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
      {rep(0xaa, 131),
       bytes_of("This is a test using a larger than block-size key and a larger than block-size "
                "data. The key needs to be hashed before being used by the HMAC algorithm."),
       "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
  });
}

// An HMAC context forks like a hash's: a copy taken after the key and part
// of the message finishes with the original's MAC (RFC 2202's case 2).
TEST(CapiHmac, ContextsCopyBytewise) {
  const Bytes key = bytes_of("Jefe"), msg = bytes_of("what do ya want for nothing?");
  cryptor_hmac_sha1_ctx ctx, copy;
  ASSERT_EQ(cryptor_hmac_sha1_init(&ctx, key.data(), key.size()), 0);
  cryptor_hmac_sha1_update(&ctx, msg.data(), 9);
  std::memcpy(&copy, &ctx, sizeof ctx);
  cryptor_hmac_sha1_update(&copy, msg.data() + 9, msg.size() - 9);
  std::uint8_t out[20];
  cryptor_hmac_sha1_final(&copy, out);
  EXPECT_EQ(to_hex(out), "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79");
  cryptor_hmac_sha1_update(&ctx, msg.data() + 9, msg.size() - 9);
  cryptor_hmac_sha1_final(&ctx, out);
  EXPECT_EQ(to_hex(out), "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79");
}

// The check value of CRC-32/ISO-HDLC, and a running CRC split at every
// point of it.
TEST(CapiCrc32, CheckValueAndRunning) {
  const Bytes msg = bytes_of("123456789");
  EXPECT_EQ(cryptor_crc32(msg.data(), 9), 0xCBF43926u);
  EXPECT_EQ(cryptor_crc32(nullptr, 0), 0u);
  for (std::size_t cut = 0; cut <= 9; ++cut) {
    SCOPED_TRACE(cut);
    const std::uint32_t head = cryptor_crc32(msg.data(), cut);
    EXPECT_EQ(cryptor_crc32_update(head, msg.data() + cut, 9 - cut), 0xCBF43926u);
  }
  EXPECT_EQ(cryptor_crc32_update(0xCBF43926u, nullptr, 0), 0xCBF43926u);
}

#ifdef CRYPTOR_HAVE_PEERS
// Lengths around the block edges, at offsets 0 to 3.
constexpr std::size_t EDGE_LENGTHS[] = {0,  1,  3,   4,   5,   55,   56,  63,
                                        64, 65, 119, 120, 127, 1000, 4099};

// OpenSSL's HMAC of msg under key. OpenSSL reads a null key as "the key of
// the last call": the empty key goes in as a pointer to nothing.
template <class Hash>
std::string openssl_hmac(const Bytes& key, const std::uint8_t* msg, std::size_t len) {
  static const std::uint8_t nothing = 0;
  std::uint8_t want[EVP_MAX_MD_SIZE];
  unsigned want_len = 0;
  const std::uint8_t* k = key.empty() ? &nothing : key.data();
  EXPECT_NE(HMAC(Hash::md(), k, static_cast<int>(key.size()), msg, len, want, &want_len), nullptr);
  return to_hex({want, want_len});
}
template <class Hash>
std::string openssl_hmac(const Bytes& key, const Bytes& msg) {
  return openssl_hmac<Hash>(key, msg.data(), msg.size());
}

template <class Hash>
void check_against_openssl(testutil::Rng& rng) {
  const Bytes keys[] = {
      {}, rng.bytes(1), rng.bytes(16), rng.bytes(64), rng.bytes(65), rng.bytes(131)};
  for (std::size_t len : EDGE_LENGTHS) {
    for (std::size_t offset = 0; offset < 4; ++offset) {
      SCOPED_TRACE("length " + std::to_string(len) + " at offset " + std::to_string(offset));
      const Bytes buf = rng.bytes(len + offset);
      const Bytes msg(buf.begin() + static_cast<std::ptrdiff_t>(offset), buf.end());
      std::uint8_t want[EVP_MAX_MD_SIZE];
      unsigned want_len = 0;
      ASSERT_EQ(EVP_Digest(msg.data(), msg.size(), want, &want_len, Hash::md(), nullptr), 1);
      const std::string want_hex = to_hex({want, want_len});
      std::uint8_t got[Hash::LEN];
      Hash::oneshot(buf.data() + offset, len, got);
      EXPECT_EQ(to_hex(got), want_hex);
      const std::size_t cut = len == 0 ? 0 : rng.below(static_cast<std::uint32_t>(len));
      EXPECT_EQ(digest_in_pieces<Hash>(msg, {cut}), want_hex) << "cut at " << cut;

      const Bytes& key = keys[rng.below(6)];
      Hash::mac(buf.data() + offset, len, key.data(), key.size(), got);
      EXPECT_EQ(to_hex(got), openssl_hmac<Hash>(key, msg)) << "key of " << key.size();
    }
  }
}

TEST(CapiOracle, DigestsAndMacsMatchOpenssl) {
  testutil::Rng rng;
  SCOPED_TRACE(rng.seed_note());
  check_against_openssl<Md5>(rng);
  check_against_openssl<Sha1>(rng);
  check_against_openssl<Sha256>(rng);
}

// The HMAC contexts over several updates, the message cut at random points,
// against OpenSSL; the key is read by init alone (it is overwritten before
// the updates), and final leaves every byte of the context zero.
template <class Hash>
void check_mac_streams(testutil::Rng& rng) {
  for (std::size_t key_len : {0u, 20u, 64u, 65u, 100u}) {
    for (std::size_t len : {0u, 1u, 63u, 64u, 65u, 300u}) {
      SCOPED_TRACE("key " + std::to_string(key_len) + ", message " + std::to_string(len));
      const Bytes key = rng.bytes(key_len);
      const Bytes msg = rng.bytes(len);
      const std::string want = openssl_hmac<Hash>(key, msg);
      Bytes key_buf = key;
      typename Hash::MacCtx ctx;
      ASSERT_EQ(Hash::mac_init(&ctx, key_buf.data(), key_buf.size()), 0);
      std::fill(key_buf.begin(), key_buf.end(), std::uint8_t{0x5C});
      std::size_t at = 0;
      for (int piece = 0; piece < 4 && at < len; ++piece) {
        const std::size_t n = rng.below(static_cast<std::uint32_t>(len - at + 1));
        ASSERT_EQ(Hash::mac_update(&ctx, msg.data() + at, n), 0);
        at += n;
      }
      ASSERT_EQ(Hash::mac_update(&ctx, msg.data() + at, len - at), 0);
      std::uint8_t out[Hash::LEN + CANARY];
      std::memset(out, DIRTY, sizeof out);
      Hash::mac_final(&ctx, out);
      EXPECT_EQ(to_hex({out, Hash::LEN}), want);
      EXPECT_TRUE(untouched(out, Hash::LEN, sizeof out));
      EXPECT_TRUE(all_zero(&ctx, sizeof ctx));
    }
  }
}

TEST(CapiOracle, HmacContextsMatchOpenssl) {
  testutil::Rng rng;
  SCOPED_TRACE(rng.seed_note());
  check_mac_streams<Md5>(rng);
  check_mac_streams<Sha1>(rng);
  check_mac_streams<Sha256>(rng);
}

TEST(CapiOracle, Crc32MatchesZlib) {
  testutil::Rng rng;
  SCOPED_TRACE(rng.seed_note());
  for (std::size_t len : EDGE_LENGTHS) {
    SCOPED_TRACE(len);
    const Bytes msg = rng.bytes(len);
    const auto want = static_cast<std::uint32_t>(::crc32_z(0L, msg.data(), len));
    EXPECT_EQ(cryptor_crc32(msg.data(), msg.size()), want);
    const std::size_t cut = len / 3;
    EXPECT_EQ(cryptor_crc32_update(cryptor_crc32(msg.data(), cut), msg.data() + cut, len - cut),
              want);
  }
}

// ---- Digest aliases -------------------------------------------------------

// A one-shot's out may overlap its data anywhere, and an HMAC one-shot's its
// key: out at the start, inside and at the end of the data, and out equal
// to the key for keys of 20 bytes and of 100 (hashed first, and read again
// for the outer pad: where the old fault was), against OpenSSL on copies.
template <class Hash>
void check_digest_aliases() {
  constexpr std::size_t N = 100;
  Bytes base(N);
  for (std::size_t i = 0; i < N; ++i)
    base[i] = static_cast<std::uint8_t>(i * 29 + 7);
  for (std::size_t at : {std::size_t{0}, std::size_t{1}, std::size_t{50}, N - Hash::LEN}) {
    SCOPED_TRACE("out at data + " + std::to_string(at));
    std::uint8_t want[EVP_MAX_MD_SIZE];
    unsigned want_len = 0;
    ASSERT_EQ(EVP_Digest(base.data(), N, want, &want_len, Hash::md(), nullptr), 1);
    Bytes buf = base;
    ASSERT_EQ(Hash::oneshot(buf.data(), N, buf.data() + at), 0);
    EXPECT_EQ(to_hex({buf.data() + at, Hash::LEN}), to_hex({want, want_len}));

    const Bytes key = bytes_of("a key beside the data");
    buf = base;
    ASSERT_EQ(Hash::mac(buf.data(), N, key.data(), key.size(), buf.data() + at), 0);
    EXPECT_EQ(to_hex({buf.data() + at, Hash::LEN}), openssl_hmac<Hash>(key, base));
  }
  const Bytes msg = bytes_of("HMAC_DRBG-style: K = HMAC(K, V || 0x00)");
  for (std::size_t key_len : {20u, 100u}) {
    SCOPED_TRACE("out == key of " + std::to_string(key_len));
    const Bytes key(base.begin(), base.begin() + static_cast<std::ptrdiff_t>(key_len));
    // The buffer of the key holds the MAC too, where the MAC is longer.
    const std::size_t buf_len = std::max(key_len, Hash::LEN);
    Bytes key_buf = key;
    key_buf.resize(buf_len);
    ASSERT_EQ(Hash::mac(msg.data(), msg.size(), key_buf.data(), key_len, key_buf.data()), 0);
    EXPECT_EQ(to_hex({key_buf.data(), Hash::LEN}), openssl_hmac<Hash>(key, msg));
    // The streaming form: the key is read by init only; final's out may be
    // the key's bytes too.
    key_buf = key;
    key_buf.resize(buf_len);
    typename Hash::MacCtx ctx;
    ASSERT_EQ(Hash::mac_init(&ctx, key_buf.data(), key_len), 0);
    Hash::mac_update(&ctx, msg.data(), msg.size());
    Hash::mac_final(&ctx, key_buf.data());
    EXPECT_EQ(to_hex({key_buf.data(), Hash::LEN}), openssl_hmac<Hash>(key, msg));
    // Key, data and out all one buffer.
    key_buf = key;
    key_buf.resize(buf_len);
    ASSERT_EQ(Hash::mac(key_buf.data(), key_len, key_buf.data(), key_len, key_buf.data()), 0);
    EXPECT_EQ(to_hex({key_buf.data(), Hash::LEN}), openssl_hmac<Hash>(key, key));
  }
}

TEST(CapiAlias, DigestOutOverDataAndMacOutOverKey) {
  check_digest_aliases<Md5>();
  check_digest_aliases<Sha1>();
  check_digest_aliases<Sha256>();
}
#endif  // CRYPTOR_HAVE_PEERS

// ---- The cryptor format ---------------------------------------------------

const Bytes DEFAULT_KEY = from_hex(CRYPTOR_TEST_DEFAULT_KEY_HEX);

// The cipher key as the README defines it: the key bytes zero-padded up to
// 16, their MD5 beyond (MD5 as checked against RFC 1321 above).
Bytes cipher_key(const Bytes& key) {
  Bytes k(16, 0);
  if (key.size() > 16) {
    cryptor_md5(key.data(), key.size(), k.data());
  } else {
    std::copy(key.begin(), key.end(), k.begin());
  }
  return k;
}

// The empty key: a pointer to nothing, never null (null is the default key).
const std::uint8_t NOTHING = 0;
const std::uint8_t* key_ptr(const Bytes& key) { return key.empty() ? &NOTHING : key.data(); }

// Encrypts through the C API, with canaries after a buffer of exactly the
// ciphertext's size; key null selects the default key.
Bytes encrypt(const Bytes& plain, const std::uint8_t* key, std::size_t key_len) {
  const std::ptrdiff_t size = cryptor_encrypted_size(plain.size());
  EXPECT_GT(size, 0);
  Bytes out(sz(size) + CANARY, DIRTY);
  EXPECT_EQ(cryptor_encrypt(plain.data(), plain.size(), key, key_len, out.data(), sz(size)), size);
  EXPECT_TRUE(untouched(out, sz(size)));
  out.resize(sz(size));
  return out;
}

using Decrypt = ptrdiff_t (*)(const std::uint8_t*, std::size_t, const std::uint8_t*, std::size_t,
                              std::uint8_t*, std::size_t);
struct DecryptMode {
  const char* name;
  Decrypt decrypt;
};
constexpr DecryptMode DECRYPTS[] = {{"strict", cryptor_decrypt},
                                    {"lenient", cryptor_decrypt_lenient}};

// The xxtea-node vectors of the core's tests (cryptor/testdata): the frame
// kind is this format.
TEST(CapiCryptor, KnownAnswersOfXxteaNode) {
  std::ifstream file(CRYPTOR_TESTDATA_DIR "/xxtea_vectors.txt");
  ASSERT_TRUE(file) << CRYPTOR_TESTDATA_DIR;
  auto field = [](const std::string& s) { return s == "-" ? Bytes{} : from_hex(s); };
  int frames = 0;
  std::string line;
  while (std::getline(file, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string kind, key_hex, plain_hex, cipher_hex;
    fields >> kind >> key_hex >> plain_hex >> cipher_hex;
    if (kind != "frame") continue;
    SCOPED_TRACE(line);
    ++frames;
    const Bytes key = field(key_hex), plain = field(plain_hex), cipher = field(cipher_hex);
    EXPECT_EQ(to_hex(encrypt(plain, key_ptr(key), key.size())), cipher_hex);
    for (const auto& mode : DECRYPTS) {
      SCOPED_TRACE(mode.name);
      Bytes out(cipher.size() + CANARY, DIRTY);
      ASSERT_EQ(mode.decrypt(cipher.data(), cipher.size(), key_ptr(key), key.size(), out.data(),
                             cipher.size()),
                static_cast<std::ptrdiff_t>(plain.size()));
      EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(plain.size())), plain);
      EXPECT_TRUE(all_zero(out.data() + plain.size(), cipher.size() - plain.size()));
      EXPECT_TRUE(untouched(out, cipher.size()));
    }
  }
  EXPECT_GT(frames, 10);
}

// A null key with key_len 0 is the build's default key; an empty key is
// another key; a null key with a length is refused.
TEST(CapiCryptor, NullKeyIsTheDefaultKey) {
  const Bytes plain = bytes_of("Hello from libcryptor!");
  const Bytes with_default = encrypt(plain, DEFAULT_KEY.data(), DEFAULT_KEY.size());
  EXPECT_EQ(encrypt(plain, nullptr, 0), with_default);
  for (const auto& mode : DECRYPTS) {
    SCOPED_TRACE(mode.name);
    Bytes out(with_default.size(), DIRTY);
    ASSERT_EQ(
        mode.decrypt(with_default.data(), with_default.size(), nullptr, 0, out.data(), out.size()),
        static_cast<std::ptrdiff_t>(plain.size()));
    EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(plain.size())), plain);
  }
  // The README's reading of the frame, under the default key's cipher key.
  EXPECT_EQ(with_default,
            *ref::cryptor_ciphertext(plain, ref::xxtea_key(cipher_key(DEFAULT_KEY).data())));
  if (cipher_key(DEFAULT_KEY) != Bytes(16, 0)) {
    EXPECT_NE(encrypt(plain, &NOTHING, 0), with_default);
  }

  std::uint8_t password[CRYPTOR_PASSWORD_MAX + CANARY];
  std::memset(password, DIRTY, sizeof password);
  const std::size_t shown = std::min<std::size_t>(DEFAULT_KEY.size(), 16);
  const Bytes default_cipher_key = cipher_key(DEFAULT_KEY);
  ASSERT_EQ(cryptor_make_password(nullptr, 0, password), static_cast<std::ptrdiff_t>(shown));
  EXPECT_EQ(Bytes(password, password + shown),
            Bytes(default_cipher_key.data(), default_cipher_key.data() + shown));
  EXPECT_TRUE(untouched(password, shown, sizeof password));
}

// makePassword's bytes: the first min(key_len, 16) bytes of the cipher key;
// an empty key gives 0 and writes nothing.
TEST(CapiCryptor, MakePassword) {
  testutil::Rng rng;
  SCOPED_TRACE(rng.seed_note());
  for (std::size_t len : {0u, 1u, 3u, 15u, 16u, 17u, 40u}) {
    SCOPED_TRACE(len);
    const Bytes key = rng.bytes(len);
    Bytes out(CRYPTOR_PASSWORD_MAX + CANARY, DIRTY);
    const std::size_t want = std::min<std::size_t>(len, 16);
    ASSERT_EQ(cryptor_make_password(key_ptr(key), len, out.data()),
              static_cast<std::ptrdiff_t>(want));
    const Bytes k = cipher_key(key);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(want)),
              Bytes(k.begin(), k.begin() + static_cast<std::ptrdiff_t>(want)));
    EXPECT_TRUE(untouched(out, want));
  }
}

// Encrypt and both decrypts restore every length from 0 to 70, out of place
// and in place, under keys that are padded and keys that are hashed; sizes
// are what the size query said, and every byte of out from the plaintext's
// end to in_len is zero.
TEST(CapiCryptor, RoundTrips) {
  testutil::Rng rng;
  SCOPED_TRACE(rng.seed_note());
  for (std::size_t key_len : {1u, 16u, 17u, 40u}) {
    const Bytes key = rng.bytes(key_len);
    for (std::size_t len = 0; len <= 70; ++len) {
      SCOPED_TRACE("key " + std::to_string(key_len) + ", length " + std::to_string(len));
      const Bytes plain = rng.bytes(len);
      const Bytes cipher = encrypt(plain, key.data(), key.size());
      EXPECT_EQ(cipher.size(), (len + 3) / 4 * 4 + 4);
      if (len > 0) {
        EXPECT_EQ(cipher, *ref::cryptor_ciphertext(plain, ref::xxtea_key(cipher_key(key).data())));
      }
      for (const auto& mode : DECRYPTS) {
        SCOPED_TRACE(mode.name);
        Bytes out(cipher.size() + CANARY, DIRTY);
        ASSERT_EQ(mode.decrypt(cipher.data(), cipher.size(), key.data(), key.size(), out.data(),
                               cipher.size()),
                  static_cast<std::ptrdiff_t>(len));
        EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(len)), plain);
        EXPECT_TRUE(all_zero(out.data() + len, cipher.size() - len));
        EXPECT_TRUE(untouched(out, cipher.size()));
        // In place: out == in.
        Bytes buf = cipher;
        ASSERT_EQ(
            mode.decrypt(buf.data(), buf.size(), key.data(), key.size(), buf.data(), buf.size()),
            static_cast<std::ptrdiff_t>(len));
        EXPECT_EQ(Bytes(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(len)), plain);
        EXPECT_TRUE(all_zero(buf.data() + len, cipher.size() - len));
      }
      Bytes in_place = plain;
      in_place.resize(cipher.size());
      EXPECT_EQ(cryptor_encrypt(in_place.data(), len, key.data(), key.size(), in_place.data(),
                                in_place.size()),
                static_cast<std::ptrdiff_t>(cipher.size()));
      EXPECT_EQ(in_place, cipher);
    }
  }
}

// A frame made by hand under the published Block TEA: P plaintext bytes,
// then the padding up to R, then trailer, all as words.
Bytes hand_frame(std::size_t r, std::int32_t trailer, std::size_t nonzero_at, const Bytes& key16) {
  Bytes frame(r + 4, 0x00);
  for (std::size_t i = 0; i < r; ++i)
    frame[i] = static_cast<std::uint8_t>(0x41 + i % 26);
  const std::int64_t plain_end = trailer < 0 ? 0 : trailer;
  for (std::size_t i = static_cast<std::size_t>(plain_end); i < r; ++i)
    frame[i] = 0;
  if (nonzero_at < r) frame[nonzero_at] = 0x01;
  ref::put_le(static_cast<std::uint32_t>(trailer), frame.data() + r);
  auto words = ref::words_of(frame);
  ref::btea_encrypt(words, ref::xxtea_key(key16.data()));
  return ref::bytes_of_words(words);
}

// The strict decrypt takes exactly the frames encrypt writes: a trailer
// within 3 of R and zeros up to R. The lenient one takes any trailer from
// 0 to R. A refused frame leaves all in_len bytes of out zero and nothing
// after them touched; an accepted one zeroes out from the plaintext's end.
TEST(CapiCryptor, StrictRefusesFramesEncryptNeverWrites) {
  const Bytes key16 = from_hex("000102030405060708090a0b0c0d0e0f");
  constexpr std::size_t R = 12;
  constexpr std::size_t NONE = 99;
  constexpr auto r = static_cast<std::int32_t>(R);
  struct Case {
    std::int32_t trailer;
    std::size_t nonzero_at;
    bool lenient, strict;
  };
  const Case cases[] = {
      {r - 7, NONE, true, false},  {r - 4, NONE, true, false},  {r - 3, NONE, true, true},
      {r - 1, NONE, true, true},   {r, NONE, true, true},       {r + 1, NONE, false, false},
      {-1, NONE, false, false},    {r - 3, R - 3, true, false}, {r - 3, R - 1, true, false},
      {r - 2, R - 2, true, false}, {r - 1, R - 1, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("trailer " + std::to_string(c.trailer) + ", non-zero at " +
                 std::to_string(c.nonzero_at));
    const Bytes cipher = hand_frame(R, c.trailer, c.nonzero_at, key16);
    for (const auto& mode : DECRYPTS) {
      SCOPED_TRACE(mode.name);
      const bool accepted = mode.decrypt == cryptor_decrypt ? c.strict : c.lenient;
      Bytes out(cipher.size() + CANARY, DIRTY);
      const std::ptrdiff_t got =
          mode.decrypt(cipher.data(), cipher.size(), key16.data(), 16, out.data(), cipher.size());
      EXPECT_TRUE(untouched(out, cipher.size()));
      if (accepted) {
        ASSERT_EQ(got, c.trailer);
        EXPECT_TRUE(all_zero(out.data() + c.trailer, cipher.size() - sz(c.trailer)));
      } else {
        EXPECT_EQ(got, CRYPTOR_E_FRAME);
        EXPECT_TRUE(all_zero(out.data(), cipher.size()));
      }
    }
  }
}

// Sizes and capacities: one byte short is CRYPTOR_E_SPACE and writes
// nothing; the exact size writes nothing past it; a ciphertext length that
// no frame has is CRYPTOR_E_LENGTH, whatever the capacity.
TEST(CapiCryptor, SizesAndCapacities) {
  const Bytes key = bytes_of("capacity key");
  for (std::size_t len : {0u, 1u, 3u, 4u, 5u, 8u, 63u, 64u, 65u}) {
    SCOPED_TRACE(len);
    const Bytes plain(len, 0x5A);
    const std::size_t t = (len + 3) / 4 * 4 + 4;
    EXPECT_EQ(cryptor_encrypted_size(len), static_cast<std::ptrdiff_t>(t));
    Bytes out(t + CANARY, DIRTY);
    EXPECT_EQ(cryptor_encrypt(plain.data(), len, key.data(), key.size(), out.data(), t - 1),
              CRYPTOR_E_SPACE);
    EXPECT_TRUE(untouched(out, 0));
    const Bytes cipher = encrypt(plain, key.data(), key.size());
    for (const auto& mode : DECRYPTS) {
      SCOPED_TRACE(mode.name);
      EXPECT_EQ(mode.decrypt(cipher.data(), t, key.data(), key.size(), out.data(), t - 1),
                CRYPTOR_E_SPACE);
      EXPECT_TRUE(untouched(out, 0));
      EXPECT_EQ(mode.decrypt(cipher.data(), t, key.data(), key.size(), out.data(), t),
                static_cast<std::ptrdiff_t>(len));
      EXPECT_TRUE(untouched(out, t));
      std::fill(out.begin(), out.end(), DIRTY);
    }
  }
  // An empty plaintext: a null in with in_len 0, a 4-byte frame.
  std::uint8_t out[8];
  EXPECT_EQ(cryptor_encrypt(nullptr, 0, key.data(), key.size(), out, 8), 4);
  const std::uint8_t in[16] = {};
  for (const auto& mode : DECRYPTS) {
    SCOPED_TRACE(mode.name);
    for (std::size_t in_len : {0u, 1u, 2u, 3u, 6u, 9u, 15u}) {
      std::memset(out, DIRTY, sizeof out);
      EXPECT_EQ(mode.decrypt(in, in_len, key.data(), key.size(), out, 16), CRYPTOR_E_LENGTH)
          << in_len;
      EXPECT_TRUE(untouched(out, 0, sizeof out));
    }
    EXPECT_EQ(mode.decrypt(nullptr, 0, key.data(), key.size(), out, 8), CRYPTOR_E_LENGTH);
  }
}

// ---- Arguments and limits -------------------------------------------------

// A null pointer with a nonzero length is CRYPTOR_E_ARG in every function
// that returns an error, never a length (cryptor_decrypt(NULL, 12, ...) was
// 0 once, an empty plaintext's result), and the call writes nothing: not
// out, not the context. A null pointer with a zero length is an empty
// buffer, so a null out with out_cap 0 is a capacity that is too small. A
// digest's null context or out is refused too, by every call that returns a
// code: the updates, the one-shots and HMAC's init.
TEST(CapiArguments, NullWithALengthIsRefused) {
  const Bytes key = bytes_of("sixteen byte key");
  std::uint8_t in[32] = {};
  Bytes out(32, DIRTY);
  std::uint8_t* o = out.data();
  const std::uint8_t* k = key.data();
  cryptor_tea_key tea_key;
  std::memset(&tea_key, DIRTY, sizeof tea_key);
  cryptor_md5_ctx md5;
  cryptor_sha1_ctx sha1;
  cryptor_sha256_ctx sha256;
  cryptor_hmac_md5_ctx hmac_md5;
  cryptor_hmac_sha1_ctx hmac_sha1;
  cryptor_hmac_sha256_ctx hmac_sha256;
  for (void* ctx : std::initializer_list<void*>{&md5, &sha1, &sha256})
    std::memset(ctx, DIRTY, 112);
  std::memset(&hmac_md5, DIRTY, sizeof hmac_md5);
  std::memset(&hmac_sha1, DIRTY, sizeof hmac_sha1);
  std::memset(&hmac_sha256, DIRTY, sizeof hmac_sha256);

  struct Case {
    const char* call;
    std::function<std::ptrdiff_t()> run;
  };
  const Case cases[] = {
      {"encrypt null in", [&] { return cryptor_encrypt(nullptr, 12, k, 16, o, 32); }},
      {"encrypt null key", [&] { return cryptor_encrypt(in, 12, nullptr, 16, o, 32); }},
      {"encrypt null out", [&] { return cryptor_encrypt(in, 12, k, 16, nullptr, 32); }},
      {"decrypt null in", [&] { return cryptor_decrypt(nullptr, 12, k, 16, o, 32); }},
      {"decrypt null key", [&] { return cryptor_decrypt(in, 12, nullptr, 16, o, 32); }},
      {"decrypt null out", [&] { return cryptor_decrypt(in, 12, k, 16, nullptr, 32); }},
      {"lenient null in", [&] { return cryptor_decrypt_lenient(nullptr, 12, k, 16, o, 32); }},
      {"lenient null key", [&] { return cryptor_decrypt_lenient(in, 12, nullptr, 16, o, 32); }},
      {"lenient null out", [&] { return cryptor_decrypt_lenient(in, 12, k, 16, nullptr, 32); }},
      {"make_password null key", [&] { return cryptor_make_password(nullptr, 16, o); }},
      {"make_password null out", [&] { return cryptor_make_password(k, 16, nullptr); }},
      {"tea_load_key null key",
       [&] { return ptrdiff_t{cryptor_tea_load_key(nullptr, 16, &tea_key)}; }},
      {"tea_load_key null out", [&] { return ptrdiff_t{cryptor_tea_load_key(k, 16, nullptr)}; }},
      {"tea_framed_encrypt null in",
       [&] { return cryptor_tea_framed_encrypt(nullptr, 7, k, 16, o, 32); }},
      {"tea_framed_encrypt null key",
       [&] { return cryptor_tea_framed_encrypt(in, 7, nullptr, 16, o, 32); }},
      {"tea_framed_encrypt null out",
       [&] { return cryptor_tea_framed_encrypt(in, 7, k, 16, nullptr, 32); }},
      {"tea_framed_decrypt null in",
       [&] { return cryptor_tea_framed_decrypt(nullptr, 16, k, 16, o, 32); }},
      {"tea_framed_decrypt null key",
       [&] { return cryptor_tea_framed_decrypt(in, 16, nullptr, 16, o, 32); }},
      {"tea_framed_decrypt null out",
       [&] { return cryptor_tea_framed_decrypt(in, 16, k, 16, nullptr, 32); }},
      {"md5 null data", [&] { return ptrdiff_t{cryptor_md5(nullptr, 1, o)}; }},
      {"sha1 null data", [&] { return ptrdiff_t{cryptor_sha1(nullptr, 1, o)}; }},
      {"sha256 null data", [&] { return ptrdiff_t{cryptor_sha256(nullptr, 1, o)}; }},
      {"md5 null out", [&] { return ptrdiff_t{cryptor_md5(in, 1, nullptr)}; }},
      {"sha1 null out", [&] { return ptrdiff_t{cryptor_sha1(in, 1, nullptr)}; }},
      {"sha256 null out", [&] { return ptrdiff_t{cryptor_sha256(in, 1, nullptr)}; }},
      {"md5_update null data", [&] { return ptrdiff_t{cryptor_md5_update(&md5, nullptr, 1)}; }},
      {"sha1_update null data", [&] { return ptrdiff_t{cryptor_sha1_update(&sha1, nullptr, 1)}; }},
      {"sha256_update null data",
       [&] { return ptrdiff_t{cryptor_sha256_update(&sha256, nullptr, 1)}; }},
      {"md5_update null ctx", [&] { return ptrdiff_t{cryptor_md5_update(nullptr, in, 1)}; }},
      {"sha1_update null ctx", [&] { return ptrdiff_t{cryptor_sha1_update(nullptr, in, 1)}; }},
      {"sha256_update null ctx", [&] { return ptrdiff_t{cryptor_sha256_update(nullptr, in, 1)}; }},
      {"hmac_md5 null data", [&] { return ptrdiff_t{cryptor_hmac_md5(nullptr, 1, k, 16, o)}; }},
      {"hmac_md5 null key", [&] { return ptrdiff_t{cryptor_hmac_md5(in, 1, nullptr, 16, o)}; }},
      {"hmac_sha1 null data", [&] { return ptrdiff_t{cryptor_hmac_sha1(nullptr, 1, k, 16, o)}; }},
      {"hmac_sha1 null key", [&] { return ptrdiff_t{cryptor_hmac_sha1(in, 1, nullptr, 16, o)}; }},
      {"hmac_sha256 null data",
       [&] { return ptrdiff_t{cryptor_hmac_sha256(nullptr, 1, k, 16, o)}; }},
      {"hmac_sha256 null key",
       [&] { return ptrdiff_t{cryptor_hmac_sha256(in, 1, nullptr, 16, o)}; }},
      {"hmac_md5 null out", [&] { return ptrdiff_t{cryptor_hmac_md5(in, 1, k, 16, nullptr)}; }},
      {"hmac_sha1 null out", [&] { return ptrdiff_t{cryptor_hmac_sha1(in, 1, k, 16, nullptr)}; }},
      {"hmac_sha256 null out",
       [&] { return ptrdiff_t{cryptor_hmac_sha256(in, 1, k, 16, nullptr)}; }},
      {"hmac_md5_init null key",
       [&] { return ptrdiff_t{cryptor_hmac_md5_init(&hmac_md5, nullptr, 16)}; }},
      {"hmac_sha1_init null key",
       [&] { return ptrdiff_t{cryptor_hmac_sha1_init(&hmac_sha1, nullptr, 16)}; }},
      {"hmac_sha256_init null key",
       [&] { return ptrdiff_t{cryptor_hmac_sha256_init(&hmac_sha256, nullptr, 16)}; }},
      {"hmac_md5_init null ctx", [&] { return ptrdiff_t{cryptor_hmac_md5_init(nullptr, k, 16)}; }},
      {"hmac_sha1_init null ctx",
       [&] { return ptrdiff_t{cryptor_hmac_sha1_init(nullptr, k, 16)}; }},
      {"hmac_sha256_init null ctx",
       [&] { return ptrdiff_t{cryptor_hmac_sha256_init(nullptr, k, 16)}; }},
      {"hmac_md5_update null data",
       [&] { return ptrdiff_t{cryptor_hmac_md5_update(&hmac_md5, nullptr, 1)}; }},
      {"hmac_sha1_update null data",
       [&] { return ptrdiff_t{cryptor_hmac_sha1_update(&hmac_sha1, nullptr, 1)}; }},
      {"hmac_sha256_update null data",
       [&] { return ptrdiff_t{cryptor_hmac_sha256_update(&hmac_sha256, nullptr, 1)}; }},
      {"hmac_md5_update null ctx",
       [&] { return ptrdiff_t{cryptor_hmac_md5_update(nullptr, in, 1)}; }},
      {"hmac_sha1_update null ctx",
       [&] { return ptrdiff_t{cryptor_hmac_sha1_update(nullptr, in, 1)}; }},
      {"hmac_sha256_update null ctx",
       [&] { return ptrdiff_t{cryptor_hmac_sha256_update(nullptr, in, 1)}; }},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.run(), CRYPTOR_E_ARG) << c.call;
  }
  EXPECT_TRUE(untouched(out, 0)) << "a refusal wrote to out";
  EXPECT_TRUE(untouched(reinterpret_cast<const std::uint8_t*>(&tea_key), 0, sizeof tea_key));
  for (const void* ctx : std::initializer_list<const void*>{&md5, &sha1, &sha256})
    EXPECT_TRUE(untouched(static_cast<const std::uint8_t*>(ctx), 0, 112));
  EXPECT_TRUE(untouched(reinterpret_cast<const std::uint8_t*>(&hmac_md5), 0, sizeof hmac_md5));
  EXPECT_TRUE(untouched(reinterpret_cast<const std::uint8_t*>(&hmac_sha1), 0, sizeof hmac_sha1));
  EXPECT_TRUE(
      untouched(reinterpret_cast<const std::uint8_t*>(&hmac_sha256), 0, sizeof hmac_sha256));

  // Null with a zero length: an empty buffer.
  EXPECT_EQ(cryptor_encrypt(in, 12, k, 16, nullptr, 0), CRYPTOR_E_SPACE);
  EXPECT_EQ(cryptor_decrypt(in, 12, k, 16, nullptr, 0), CRYPTOR_E_SPACE);
  EXPECT_EQ(cryptor_tea_framed_encrypt(in, 7, k, 16, nullptr, 0), CRYPTOR_E_SPACE);
  EXPECT_EQ(cryptor_tea_load_key(nullptr, 0, &tea_key), 0);
  std::uint8_t digest_out[32];
  EXPECT_EQ(cryptor_sha1(nullptr, 0, digest_out), 0);
  EXPECT_EQ(to_hex({digest_out, 20}), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
  EXPECT_EQ(cryptor_hmac_sha256(nullptr, 0, nullptr, 0, digest_out), 0);
  // The empty message under the empty key (Python's hmac module).
  EXPECT_EQ(to_hex(digest_out), "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad");
}

// The formats' limits are refused, never truncated: the lengths just above
// each limit, and on 64-bit targets lengths that wrap to a small one in 32
// bits, come back as errors with nothing read (the buffer behind them is one
// byte) and nothing written. The limits themselves are sizes the formats
// take (refused here for the capacity, before any byte is read).
TEST(CapiArguments, FormatLimitsAreRefusedNotTruncated) {
  const std::uint8_t one[1] = {0x42};
  const Bytes key = bytes_of("limit key");
  std::uint8_t out[64];
  std::memset(out, DIRTY, sizeof out);
  const std::size_t plain_max = CRYPTOR_PLAINTEXT_MAX;
  const std::size_t cipher_max = CRYPTOR_CIPHERTEXT_MAX;
  const std::size_t tea_plain_max = CRYPTOR_TEA_PLAINTEXT_MAX;
  const std::size_t tea_cipher_max = CRYPTOR_TEA_CIPHERTEXT_MAX;

  // The limits as the header's comments spell them.
  EXPECT_EQ(plain_max, (std::size_t{1} << 31) - 8);
  EXPECT_EQ(tea_plain_max, (std::size_t{1} << 31) - 18);
  EXPECT_EQ(cryptor_encrypted_size(plain_max), static_cast<std::ptrdiff_t>(cipher_max));
  EXPECT_EQ(cryptor_tea_framed_size(tea_plain_max), static_cast<std::ptrdiff_t>(tea_cipher_max));

  std::vector<std::size_t> over_plain = {plain_max + 1, std::size_t{1} << 31, SIZE_MAX};
  std::vector<std::size_t> over_cipher = {cipher_max + 4, std::size_t{1} << 31, SIZE_MAX - 3};
  std::vector<std::size_t> over_tea_plain = {tea_plain_max + 1, plain_max, SIZE_MAX};
  std::vector<std::size_t> over_tea_cipher = {tea_cipher_max + 8, std::size_t{1} << 31,
                                              SIZE_MAX - 7};
  if constexpr (sizeof(std::size_t) > 4) {
    // 2^32 + 3 and 2^32 + 16 are 3 and 16 in 32 bits.
    const std::size_t wrap = std::size_t{1} << 16 << 16;
    over_plain.push_back(wrap + 3);
    over_cipher.push_back(wrap + 8);
    over_tea_plain.push_back(wrap + 5);
    over_tea_cipher.push_back(wrap + 16);
  }
  for (std::size_t n : over_plain) {
    SCOPED_TRACE(n);
    EXPECT_EQ(cryptor_encrypted_size(n), CRYPTOR_E_ARG);
    EXPECT_EQ(cryptor_encrypt(one, n, key.data(), key.size(), out, sizeof out), CRYPTOR_E_ARG);
  }
  for (std::size_t n : over_cipher) {
    SCOPED_TRACE(n);
    for (const auto& mode : DECRYPTS)
      EXPECT_EQ(mode.decrypt(one, n, key.data(), key.size(), out, SIZE_MAX), CRYPTOR_E_LENGTH)
          << mode.name;
  }
  for (std::size_t n : over_tea_plain) {
    SCOPED_TRACE(n);
    EXPECT_EQ(cryptor_tea_framed_size(n), CRYPTOR_E_ARG);
    EXPECT_EQ(cryptor_tea_framed_encrypt(one, n, key.data(), key.size(), out, SIZE_MAX),
              CRYPTOR_E_ARG);
  }
  for (std::size_t n : over_tea_cipher) {
    SCOPED_TRACE(n);
    EXPECT_EQ(cryptor_tea_framed_decrypt(one, n, key.data(), key.size(), out, SIZE_MAX),
              CRYPTOR_E_LENGTH);
  }
  // At the limits, the length is taken and the capacity decides.
  EXPECT_EQ(cryptor_encrypt(one, plain_max, key.data(), key.size(), out, sizeof out),
            CRYPTOR_E_SPACE);
  for (const auto& mode : DECRYPTS)
    EXPECT_EQ(mode.decrypt(one, cipher_max, key.data(), key.size(), out, sizeof out),
              CRYPTOR_E_SPACE)
        << mode.name;
  EXPECT_EQ(cryptor_tea_framed_encrypt(one, tea_plain_max, key.data(), key.size(), out, sizeof out),
            CRYPTOR_E_SPACE);
  EXPECT_TRUE(untouched(out, 0, sizeof out));
}

// ---- Cryptor aliases ------------------------------------------------------

// A key of key_len random bytes and the ciphertext cipher_of(key), drawn
// until the key's byte key_at is the ciphertext's byte cipher_at: a frame
// that spells part of its own key, for a key lying over its ciphertext.
// Each draw matches with odds of 1/256.
std::pair<Bytes, Bytes> self_keyed(testutil::Rng& rng, std::size_t key_len, std::size_t key_at,
                                   std::size_t cipher_at,
                                   const std::function<Bytes(const Bytes&)>& cipher_of) {
  for (int tries = 0; tries < 1 << 16; ++tries) {
    Bytes key = rng.bytes(key_len);
    Bytes cipher = cipher_of(key);
    if (key[key_at] == cipher[cipher_at]) return {key, cipher};
  }
  ADD_FAILURE() << "no frame spells its own key";
  return {Bytes(key_len), cipher_of(Bytes(key_len))};
}

// Where a key lies over a ciphertext of T bytes: its byte key_at on the
// ciphertext's byte cipher_at, the last key byte that counts on the first
// ciphertext byte, or the first key byte on the last.
struct KeyOverCipher {
  const char* name;
  std::size_t key_at, cipher_at;
};
std::vector<KeyOverCipher> keys_over_cipher(std::size_t used_key_len, std::size_t t) {
  return {{"key ends on in's first byte", used_key_len - 1, 0},
          {"key starts on in's last byte", 0, t - 1}};
}

// The key may overlap in and out in any way: it is read before out is
// written. A padded (10-byte) and a hashed (24-byte) key lie inside the
// plaintext of an in-place encrypt, inside out's old bytes of an encrypt
// and of both decrypts, and inside in of an out-of-place encrypt; every
// result is the frame of the published Block TEA under a copy of the key.
// A decrypt's key also lies over both ends of its ciphertext, in place and
// out of place, in a frame drawn to spell that byte of its key: the call
// gives the plaintext, and the result and the bytes of the same call on
// copies of the key and the ciphertext.
TEST(CapiAlias, CryptorKeyOverInAndOut) {
  testutil::Rng rng;
  SCOPED_TRACE(rng.seed_note());
  constexpr std::size_t LEN = 37, T = 44, AT = 3;
  enum Where { KEY_IN_IN, KEY_IN_OUT, IN_PLACE };
  for (std::size_t key_len : {10u, 24u}) {
    for (Where where : {KEY_IN_IN, KEY_IN_OUT, IN_PLACE}) {
      SCOPED_TRACE("key of " + std::to_string(key_len) + ", case " + std::to_string(where));
      const Bytes plain = rng.bytes(LEN);
      Bytes in = plain;
      in.resize(T + CANARY, DIRTY);
      Bytes out = rng.bytes(T);
      out.resize(T + CANARY, DIRTY);
      std::uint8_t* key_at = (where == KEY_IN_OUT ? out.data() : in.data()) + AT;
      const Bytes key(key_at, key_at + key_len);
      const Bytes want = *ref::cryptor_ciphertext(plain, ref::xxtea_key(cipher_key(key).data()));
      std::uint8_t* dst = where == IN_PLACE ? in.data() : out.data();
      ASSERT_EQ(cryptor_encrypt(in.data(), LEN, key_at, key_len, dst, T),
                static_cast<std::ptrdiff_t>(T));
      EXPECT_EQ(to_hex({dst, T}), to_hex(want));
      EXPECT_TRUE(untouched(dst, T, T + CANARY));
    }
    for (const auto& mode : DECRYPTS) {
      SCOPED_TRACE(mode.name + std::string(", key of ") + std::to_string(key_len));
      const Bytes key = rng.bytes(key_len);
      const Bytes plain = rng.bytes(LEN);
      const Bytes cipher = *ref::cryptor_ciphertext(plain, ref::xxtea_key(cipher_key(key).data()));
      Bytes out = rng.bytes(T);
      out.resize(T + CANARY, DIRTY);
      std::copy(key.begin(), key.end(), out.begin() + AT);
      ASSERT_EQ(mode.decrypt(cipher.data(), T, out.data() + AT, key_len, out.data(), T),
                static_cast<std::ptrdiff_t>(LEN));
      EXPECT_EQ(to_hex({out.data(), LEN}), to_hex(plain));
      EXPECT_TRUE(all_zero(out.data() + LEN, T - LEN));
      EXPECT_TRUE(untouched(out, T));

      const Bytes plain_over = rng.bytes(LEN);
      const auto cipher_of = [&](const Bytes& k) {
        return *ref::cryptor_ciphertext(plain_over, ref::xxtea_key(cipher_key(k).data()));
      };
      for (const auto& over : keys_over_cipher(key_len, T)) {
        const auto [key_over, cipher_over] =
            self_keyed(rng, key_len, over.key_at, over.cipher_at, cipher_of);
        constexpr std::size_t PRE = 32;  // room for the key on either side
        const std::size_t key_start = PRE + over.cipher_at - over.key_at;
        for (bool in_place : {false, true}) {
          SCOPED_TRACE(std::string(over.name) + (in_place ? ", in place" : ", out of place"));
          Bytes buf = rng.bytes(PRE + T + PRE);
          std::copy(key_over.begin(), key_over.end(), buf.begin() + std::ptrdiff_t(key_start));
          std::copy(cipher_over.begin(), cipher_over.end(), buf.begin() + std::ptrdiff_t(PRE));
          const Bytes before = buf;
          Bytes apart = rng.bytes(T);
          apart.resize(T + CANARY, DIRTY);
          std::uint8_t* dst = in_place ? buf.data() + PRE : apart.data();
          const std::ptrdiff_t n =
              mode.decrypt(buf.data() + PRE, T, buf.data() + key_start, key_len, dst, T);

          Bytes key_copy = key_over, cipher_copy = cipher_over;
          Bytes apart_copy = Bytes(apart.begin(), apart.begin() + std::ptrdiff_t(T));
          std::uint8_t* dst_copy = in_place ? cipher_copy.data() : apart_copy.data();
          EXPECT_EQ(mode.decrypt(cipher_copy.data(), T, key_copy.data(), key_len, dst_copy, T), n);
          EXPECT_EQ(to_hex({dst, T}), to_hex({dst_copy, T}));
          ASSERT_EQ(n, static_cast<std::ptrdiff_t>(LEN));
          EXPECT_EQ(to_hex({dst, LEN}), to_hex(plain_over));
          EXPECT_TRUE(untouched(apart, T));
          if (in_place) {
            EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + std::ptrdiff_t(PRE), before.begin()));
            EXPECT_TRUE(std::equal(buf.begin() + std::ptrdiff_t(PRE + T), buf.end(),
                                   before.begin() + std::ptrdiff_t(PRE + T)));
          } else {
            EXPECT_EQ(buf, before) << "in or the key changed";
          }
        }
      }
    }
  }
}

// make_password's out may overlap its key: out on the key itself and one
// byte into it, for a padded and a hashed key.
TEST(CapiAlias, MakePasswordOutOverKey) {
  testutil::Rng rng;
  SCOPED_TRACE(rng.seed_note());
  for (std::size_t key_len : {12u, 16u, 40u}) {
    for (std::size_t at : {0u, 1u}) {
      SCOPED_TRACE("key of " + std::to_string(key_len) + ", out at key + " + std::to_string(at));
      Bytes buf = rng.bytes(key_len + 16);
      const Bytes key(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(key_len));
      const std::size_t n = std::min<std::size_t>(key_len, 16);
      ASSERT_EQ(cryptor_make_password(buf.data(), key_len, buf.data() + at),
                static_cast<std::ptrdiff_t>(n));
      EXPECT_EQ(to_hex({buf.data() + at, n}), to_hex({cipher_key(key).data(), n}));
    }
  }
}

// ---- TEA ------------------------------------------------------------------

// The block cipher is the published TEA's state after 16 cycles, on
// big-endian words; keys load their first 16 bytes, zero-padded. A block
// may be encrypted and decrypted in place.
TEST(CapiTea, BlockIsSixteenPublishedCycles) {
  testutil::Rng rng;
  SCOPED_TRACE(rng.seed_note());
  for (std::size_t key_len : {0u, 3u, 16u, 20u}) {
    SCOPED_TRACE(key_len);
    const Bytes key = rng.bytes(key_len);
    const Bytes block = rng.bytes(8);
    cryptor_tea_key words;
    ASSERT_EQ(cryptor_tea_load_key(key_ptr(key), key.size(), &words), 0);
    std::uint8_t got[8];
    cryptor_tea_encrypt_block(block.data(), &words, got);
    std::uint8_t want[8];
    std::memcpy(want, block.data(), 8);
    ref::tea16_encrypt(want, ref::tea_key(key));
    EXPECT_EQ(to_hex(got), to_hex(want));
    std::uint8_t in_place[8];
    std::memcpy(in_place, block.data(), 8);
    cryptor_tea_encrypt_block(in_place, &words, in_place);
    EXPECT_EQ(to_hex(in_place), to_hex(want));
    cryptor_tea_decrypt_block(in_place, &words, in_place);
    EXPECT_EQ(to_hex(in_place), to_hex(block));
    cryptor_tea_decrypt_block(got, &words, want);
    EXPECT_EQ(to_hex(want), to_hex(block));
  }
}

// The framed sizes of the format's table, and the lengths it refuses.
TEST(CapiTea, FramedSize) {
  const std::pair<std::size_t, std::ptrdiff_t> sizes[] = {{0, 16},
                                                          {1, 16},
                                                          {6, 16},
                                                          {7, 24},
                                                          {8, 24},
                                                          {14, 24},
                                                          {15, 32},
                                                          {100, 112},
                                                          {1000, 1016},
                                                          {INT32_MAX - 17, INT32_MAX - 7},
                                                          {INT32_MAX - 16, CRYPTOR_E_ARG},
                                                          {SIZE_MAX, CRYPTOR_E_ARG}};
  for (const auto& [n, size] : sizes) {
    EXPECT_EQ(cryptor_tea_framed_size(n), size) << n;
  }
}

// The ciphertext unchains, under the published TEA, to the format's stream:
// the header's pad, fill and salt, the plaintext and seven zeros; and it
// decrypts back through the C API, with nothing written past the
// plaintext.
TEST(CapiTea, FramedRoundTrips) {
  testutil::Rng rng;
  SCOPED_TRACE(rng.seed_note());
  const Bytes key = rng.bytes(16);
  for (std::size_t len = 0; len <= 40; ++len) {
    SCOPED_TRACE(len);
    const Bytes plain = rng.bytes(len);
    const std::size_t size = sz(cryptor_tea_framed_size(len));
    Bytes cipher(size + CANARY, DIRTY);
    ASSERT_EQ(cryptor_tea_framed_encrypt(plain.data(), len, key.data(), 16, cipher.data(), size),
              static_cast<std::ptrdiff_t>(size));
    EXPECT_TRUE(untouched(cipher, size));
    cipher.resize(size);
    const Bytes stream = ref::tea_unchain(cipher.data(), cipher.size(), ref::tea_key(key));
    const std::size_t pad = stream[0] & 7;
    ASSERT_EQ(pad + 10 + plain.size(), stream.size());
    EXPECT_EQ(Bytes(stream.begin() + static_cast<std::ptrdiff_t>(pad + 3), stream.end() - 7),
              plain);
    EXPECT_EQ(Bytes(stream.end() - 7, stream.end()), Bytes(7, 0));

    Bytes out(plain.size() + CANARY, DIRTY);
    EXPECT_EQ(cryptor_tea_framed_decrypt(cipher.data(), size, key.data(), 16, out.data(), len),
              static_cast<std::ptrdiff_t>(len));
    EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(len)), plain);
    EXPECT_TRUE(untouched(out, plain.size()));
    if (len > 0) {
      std::fill(out.begin(), out.end(), DIRTY);
      EXPECT_EQ(
          cryptor_tea_framed_decrypt(cipher.data(), size, key.data(), 16, out.data(), len - 1),
          CRYPTOR_E_SPACE);
      EXPECT_TRUE(untouched(out, 0));
    }
  }
}

// The fill, the salt and the header's upper bits come from the system's
// random source: encryptions of one plaintext at one address differ (a
// 5-byte plaintext's head holds 29 drawn bits, 5 of the header, one fill
// byte and the 2-byte salt, so 12 frames all alike have odds of 2^-319),
// and each decrypts.
TEST(CapiTea, FramedFillIsRandom) {
  const Bytes key = bytes_of("random fill key!");
  const Bytes plain = bytes_of("hello");
  std::set<std::string> seen;
  for (int i = 0; i < 12; ++i) {
    std::uint8_t cipher[16];
    ASSERT_EQ(cryptor_tea_framed_encrypt(plain.data(), plain.size(), key.data(), 16, cipher, 16),
              16);
    seen.insert(to_hex(cipher));
    std::uint8_t out[5];
    ASSERT_EQ(cryptor_tea_framed_decrypt(cipher, 16, key.data(), 16, out, 5), 5);
    EXPECT_EQ(to_hex(out), to_hex(plain));
    // The stream's head: pad 1 in the low bits, whatever the upper ones.
    const Bytes stream = ref::tea_unchain(cipher, 16, ref::tea_key(key));
    EXPECT_EQ(stream[0] & 7, 1);
  }
  EXPECT_GT(seen.size(), 1u);
}

// The key may overlap in and out: lying over out's old bytes and inside the
// plaintext, for the encrypt (checked by unchaining under a copy, with the
// plaintext unchanged); over out's old bytes for the decrypt, and over both
// ends of a ciphertext chained by hand to spell that byte of its key, where
// the call gives the plaintext, and the result and the bytes of the same
// call on copies of the key and the ciphertext.
TEST(CapiAlias, TeaFramedKeyOverInAndOut) {
  testutil::Rng rng;
  SCOPED_TRACE(rng.seed_note());
  constexpr std::size_t LEN = 21, T = 32;
  for (std::size_t key_len : {5u, 16u, 20u}) {
    SCOPED_TRACE(key_len);
    const Bytes plain = rng.bytes(LEN);
    for (bool key_in_out : {true, false}) {
      SCOPED_TRACE(key_in_out ? "encrypt, key in out" : "encrypt, key in in");
      Bytes in = plain;
      Bytes out = rng.bytes(T);
      std::uint8_t* key_at = key_in_out ? out.data() + 4 : in.data() + 1;
      const Bytes key(key_at, key_at + key_len);
      ASSERT_EQ(cryptor_tea_framed_encrypt(in.data(), LEN, key_at, key_len, out.data(), T),
                static_cast<std::ptrdiff_t>(T));
      EXPECT_EQ(in, plain);
      const Bytes stream = ref::tea_unchain(out.data(), T, ref::tea_key(key));
      EXPECT_EQ(to_hex({stream.data() + 4, LEN}), to_hex(plain));
      EXPECT_EQ(to_hex({stream.data() + 25, 7}), "00000000000000");
    }

    // The stream by hand: header with pad 1 and random upper bits, one fill
    // byte, the 2-byte salt, the plaintext and the seven zeros of the tail.
    Bytes stream = rng.bytes(4);
    stream[0] = static_cast<std::uint8_t>((stream[0] & 0xF8) | 1);
    stream.insert(stream.end(), plain.begin(), plain.end());
    stream.resize(T, 0);
    const auto cipher_of = [&](const Bytes& k) { return ref::tea_chain(stream, ref::tea_key(k)); };

    const Bytes key = rng.bytes(key_len);
    const Bytes cipher = cipher_of(key);
    Bytes back = rng.bytes(T);
    std::copy(key.begin(), key.end(), back.begin() + 2);
    ASSERT_EQ(
        cryptor_tea_framed_decrypt(cipher.data(), T, back.data() + 2, key_len, back.data(), T),
        static_cast<std::ptrdiff_t>(LEN));
    EXPECT_EQ(to_hex({back.data(), LEN}), to_hex(plain));

    for (const auto& over : keys_over_cipher(std::min<std::size_t>(key_len, 16), T)) {
      SCOPED_TRACE(over.name);
      const auto [key_over, cipher_over] =
          self_keyed(rng, key_len, over.key_at, over.cipher_at, cipher_of);
      constexpr std::size_t PRE = 32;  // room for the key on either side
      const std::size_t key_start = PRE + over.cipher_at - over.key_at;
      Bytes buf = rng.bytes(PRE + T + PRE);
      std::copy(key_over.begin(), key_over.end(), buf.begin() + std::ptrdiff_t(key_start));
      std::copy(cipher_over.begin(), cipher_over.end(), buf.begin() + std::ptrdiff_t(PRE));
      const Bytes before = buf;
      Bytes got = rng.bytes(T);
      got.resize(T + CANARY, DIRTY);
      Bytes want(got.begin(), got.begin() + std::ptrdiff_t(T));
      const std::ptrdiff_t n = cryptor_tea_framed_decrypt(
          buf.data() + PRE, T, buf.data() + key_start, key_len, got.data(), T);
      EXPECT_EQ(cryptor_tea_framed_decrypt(cipher_over.data(), T, key_over.data(), key_len,
                                           want.data(), T),
                n);
      EXPECT_EQ(to_hex({got.data(), T}), to_hex(want));
      ASSERT_EQ(n, static_cast<std::ptrdiff_t>(LEN));
      EXPECT_EQ(to_hex({got.data(), LEN}), to_hex(plain));
      EXPECT_TRUE(untouched(got, T));
      EXPECT_EQ(buf, before) << "in or the key changed";
    }
  }
}

// A zero tail that does not check is CRYPTOR_E_TAIL, never 0, and leaves
// the unconfirmed plaintext wiped, min(in_len - 10, out_cap) bytes; an
// empty plaintext is 0.
TEST(CapiTea, FramedTailRefusal) {
  const Bytes key = bytes_of("sixteen byte key");
  for (std::size_t len : {0u, 1u, 6u, 7u, 20u}) {
    SCOPED_TRACE(len);
    const Bytes plain(len, 0x77);
    const std::size_t size = sz(cryptor_tea_framed_size(len));
    Bytes cipher(size);
    ASSERT_EQ(cryptor_tea_framed_encrypt(plain.data(), len, key.data(), 16, cipher.data(), size),
              static_cast<std::ptrdiff_t>(size));
    cipher.back() ^= 0x01;
    for (std::size_t cap : {len, size}) {
      Bytes out(cap + CANARY, DIRTY);
      EXPECT_EQ(cryptor_tea_framed_decrypt(cipher.data(), size, key.data(), 16, out.data(), cap),
                CRYPTOR_E_TAIL);
      const std::size_t wiped = std::min(size - 10, cap);
      EXPECT_TRUE(all_zero(out.data(), wiped));
      EXPECT_TRUE(untouched(out, wiped));
    }
  }
  // The empty plaintext: a success of length 0.
  std::uint8_t cipher[16];
  ASSERT_EQ(cryptor_tea_framed_encrypt(nullptr, 0, key.data(), 16, cipher, 16), 16);
  std::uint8_t out[1] = {DIRTY};
  EXPECT_EQ(cryptor_tea_framed_decrypt(cipher, 16, key.data(), 16, out, 0), 0);
  EXPECT_EQ(out[0], DIRTY);
}

// What the framed functions refuse, each with its code and nothing written.
TEST(CapiTea, FramedRefusals) {
  const Bytes key = bytes_of("sixteen byte key");
  std::uint8_t in[24] = {};
  Bytes out(24 + CANARY, DIRTY);
  for (std::size_t in_len : {0u, 8u, 17u, 23u}) {
    EXPECT_EQ(cryptor_tea_framed_decrypt(in, in_len, key.data(), 16, out.data(), 24),
              CRYPTOR_E_LENGTH)
        << in_len;
  }
  EXPECT_EQ(cryptor_tea_framed_encrypt(in, 7, key.data(), 16, out.data(), 23), CRYPTOR_E_SPACE);
  EXPECT_TRUE(untouched(out, 0));

  // A 16-byte frame whose header says pad 7 holds no plaintext.
  Bytes stream(16, 0);
  stream[0] = 0x07;
  const Bytes cipher = ref::tea_chain(stream, ref::tea_key(key));
  EXPECT_EQ(cryptor_tea_framed_decrypt(cipher.data(), 16, key.data(), 16, out.data(), 24),
            CRYPTOR_E_FRAME);
  EXPECT_TRUE(untouched(out, 0));
}

// ---- Wipes ----------------------------------------------------------------

// The C API's own frames hold the cipher key it derives (make_password's
// result before it is cut to key_len, the encrypt's and decrypt's key):
// no call leaves it, or the key, on the stack. The derived key of the
// 26-byte key is its MD5 (RFC 1321, appendix A.5).
TEST(CapiWipes, LeaveNoKeyOnTheStack) {
  using testutil::stack_after;
  using testutil::stack_traces;
  struct Case {
    const char* name;
    Bytes key, derived;
  };
  const Bytes sixteen = from_hex("8e194d61f207b35a902ce4713bd846af");
  const Case cases[] = {
      {"26-byte key", bytes_of("abcdefghijklmnopqrstuvwxyz"),
       from_hex("c3fcd3d76192e4007dfb496cca67e13b")},
      {"16-byte key", sixteen, sixteen},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto traces = [&](const std::vector<std::uint8_t>& region) {
      return stack_traces(region, c.key) + stack_traces(region, c.derived);
    };
    ASSERT_NE(traces(stack_after([&] { testutil::leave_on_stack(c.derived); })), "")
        << "the probe cannot see this build's frames";
    Bytes password(CRYPTOR_PASSWORD_MAX);
    std::ptrdiff_t n = 0;
    EXPECT_EQ(traces(stack_after(
                  [&] { n = cryptor_make_password(c.key.data(), c.key.size(), password.data()); })),
              "")
        << "cryptor_make_password";
    EXPECT_EQ(n, 16);
    EXPECT_EQ(password, c.derived);

    const Bytes plain(40, 0x5c);
    Bytes cipher(44), back(44);
    EXPECT_EQ(traces(stack_after([&] {
                n = cryptor_encrypt(plain.data(), plain.size(), c.key.data(), c.key.size(),
                                    cipher.data(), cipher.size());
              })),
              "")
        << "cryptor_encrypt";
    EXPECT_EQ(n, 44);
    for (const auto& mode : DECRYPTS) {
      EXPECT_EQ(traces(stack_after([&] {
                  n = mode.decrypt(cipher.data(), cipher.size(), c.key.data(), c.key.size(),
                                   back.data(), back.size());
                })),
                "")
          << mode.name;
      EXPECT_EQ(n, 40);
    }
  }
}

}  // namespace
