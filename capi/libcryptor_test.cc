// The C API of libcryptor.h, called as a C program calls it: published
// answers through every function, streaming against one-shot, OpenSSL and
// zlib as oracles where the configuration has them, and the formats'
// contracts (the default key, strict refusals, TEA's zero tail, sizes and
// capacities, with canary bytes after every output).
#include "libcryptor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "testutil/hex.h"
#include "testutil/published.h"
#include "testutil/reference.h"
#include "testutil/rng.h"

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

std::int32_t len_of(const Bytes& b) { return static_cast<std::int32_t>(b.size()); }
Bytes rep(std::uint8_t b, std::size_t n) { return Bytes(n, b); }

// Outputs start with this byte and carry CANARY bytes of it after their
// capacity, which no call may touch.
constexpr std::uint8_t DIRTY = 0xA5;
constexpr std::size_t CANARY = 16;

bool untouched(const Bytes& buf, std::size_t from) {
  for (std::size_t i = from; i < buf.size(); ++i)
    if (buf[i] != DIRTY) return false;
  return true;
}

// ---- Digests --------------------------------------------------------------

// One hash of the C API: its context, its functions and its HMAC's.
struct Md5 {
  using Ctx = cryptor_md5_ctx;
  static constexpr std::size_t LEN = CRYPTOR_MD5_LEN;
  static void init(Ctx* c) { cryptor_md5_init(c); }
  static void update(Ctx* c, const std::uint8_t* p, std::int32_t n) { cryptor_md5_update(c, p, n); }
  static void final(Ctx* c, std::uint8_t* out) { cryptor_md5_final(c, out); }
  static void oneshot(const std::uint8_t* p, std::int32_t n, std::uint8_t* out) {
    cryptor_md5(p, n, out);
  }
  static void mac_init(Ctx* c, const std::uint8_t* k, std::int32_t kn) {
    cryptor_hmac_md5_init(c, k, kn);
  }
  static void mac_update(Ctx* c, const std::uint8_t* p, std::int32_t n) {
    cryptor_hmac_md5_update(c, p, n);
  }
  static void mac_final(Ctx* c, const std::uint8_t* k, std::int32_t kn, std::uint8_t* out) {
    cryptor_hmac_md5_final(c, k, kn, out);
  }
  static void mac(const std::uint8_t* p, std::int32_t n, const std::uint8_t* k, std::int32_t kn,
                  std::uint8_t* out) {
    cryptor_hmac_md5(p, n, k, kn, out);
  }
#ifdef CRYPTOR_HAVE_PEERS
  static const EVP_MD* md() { return EVP_md5(); }
#endif
};
struct Sha1 {
  using Ctx = cryptor_sha1_ctx;
  static constexpr std::size_t LEN = CRYPTOR_SHA1_LEN;
  static void init(Ctx* c) { cryptor_sha1_init(c); }
  static void update(Ctx* c, const std::uint8_t* p, std::int32_t n) {
    cryptor_sha1_update(c, p, n);
  }
  static void final(Ctx* c, std::uint8_t* out) { cryptor_sha1_final(c, out); }
  static void oneshot(const std::uint8_t* p, std::int32_t n, std::uint8_t* out) {
    cryptor_sha1(p, n, out);
  }
  static void mac_init(Ctx* c, const std::uint8_t* k, std::int32_t kn) {
    cryptor_hmac_sha1_init(c, k, kn);
  }
  static void mac_update(Ctx* c, const std::uint8_t* p, std::int32_t n) {
    cryptor_hmac_sha1_update(c, p, n);
  }
  static void mac_final(Ctx* c, const std::uint8_t* k, std::int32_t kn, std::uint8_t* out) {
    cryptor_hmac_sha1_final(c, k, kn, out);
  }
  static void mac(const std::uint8_t* p, std::int32_t n, const std::uint8_t* k, std::int32_t kn,
                  std::uint8_t* out) {
    cryptor_hmac_sha1(p, n, k, kn, out);
  }
#ifdef CRYPTOR_HAVE_PEERS
  static const EVP_MD* md() { return EVP_sha1(); }
#endif
};
struct Sha256 {
  using Ctx = cryptor_sha256_ctx;
  static constexpr std::size_t LEN = CRYPTOR_SHA256_LEN;
  static void init(Ctx* c) { cryptor_sha256_init(c); }
  static void update(Ctx* c, const std::uint8_t* p, std::int32_t n) {
    cryptor_sha256_update(c, p, n);
  }
  static void final(Ctx* c, std::uint8_t* out) { cryptor_sha256_final(c, out); }
  static void oneshot(const std::uint8_t* p, std::int32_t n, std::uint8_t* out) {
    cryptor_sha256(p, n, out);
  }
  static void mac_init(Ctx* c, const std::uint8_t* k, std::int32_t kn) {
    cryptor_hmac_sha256_init(c, k, kn);
  }
  static void mac_update(Ctx* c, const std::uint8_t* p, std::int32_t n) {
    cryptor_hmac_sha256_update(c, p, n);
  }
  static void mac_final(Ctx* c, const std::uint8_t* k, std::int32_t kn, std::uint8_t* out) {
    cryptor_hmac_sha256_final(c, k, kn, out);
  }
  static void mac(const std::uint8_t* p, std::int32_t n, const std::uint8_t* k, std::int32_t kn,
                  std::uint8_t* out) {
    cryptor_hmac_sha256(p, n, k, kn, out);
  }
#ifdef CRYPTOR_HAVE_PEERS
  static const EVP_MD* md() { return EVP_sha256(); }
#endif
};

// The digest of msg through the one-shot form, with CANARY bytes checked
// after the output.
template <class Hash>
std::string digest(const Bytes& msg) {
  Bytes out(Hash::LEN + CANARY, DIRTY);
  Hash::oneshot(msg.data(), len_of(msg), out.data());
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
    Hash::update(&ctx, msg.data() + at, static_cast<std::int32_t>(cut - at));
    at = cut;
  }
  Hash::update(&ctx, msg.data() + at, len_of(msg) - static_cast<std::int32_t>(at));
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
// the original does.
TEST(CapiDigest, ContextsCopyBytewise) {
  const Bytes msg = bytes_of(FIPS_896);
  cryptor_sha256_ctx ctx, copy;
  cryptor_sha256_init(&ctx);
  cryptor_sha256_update(&ctx, msg.data(), 70);
  std::memcpy(&copy, &ctx, sizeof ctx);
  cryptor_sha256_update(&copy, msg.data() + 70, len_of(msg) - 70);
  std::uint8_t out[32];
  cryptor_sha256_final(&copy, out);
  EXPECT_EQ(to_hex(out), "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1");
}

struct MacCase {
  Bytes key;
  Bytes data;
  std::string_view hex;  // shorter than the MAC where the source truncates it
};

// Through the one-shot form and through init, updates split at every point,
// and final with the key again.
template <class Hash>
void check_macs(const std::vector<MacCase>& cases) {
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE("case " + std::to_string(i + 1));
    const std::size_t shown = c.hex.size() / 2;
    std::uint8_t out[Hash::LEN + CANARY];
    std::memset(out, DIRTY, sizeof out);
    Hash::mac(c.data.data(), len_of(c.data), c.key.data(), len_of(c.key), out);
    EXPECT_EQ(to_hex({out, shown}), c.hex);
    EXPECT_TRUE(untouched(Bytes(out, out + sizeof out), Hash::LEN));
    for (std::size_t cut = 0; cut <= c.data.size(); cut += 7) {
      typename Hash::Ctx ctx;
      Hash::mac_init(&ctx, c.key.data(), len_of(c.key));
      Hash::mac_update(&ctx, c.data.data(), static_cast<std::int32_t>(cut));
      Hash::mac_update(&ctx, c.data.data() + cut, len_of(c.data) - static_cast<std::int32_t>(cut));
      Hash::mac_final(&ctx, c.key.data(), len_of(c.key), out);
      EXPECT_EQ(to_hex({out, shown}), c.hex) << "cut at " << cut;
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

// The check value of CRC-32/ISO-HDLC, and a running CRC split at every
// point of it.
TEST(CapiCrc32, CheckValueAndRunning) {
  const Bytes msg = bytes_of("123456789");
  EXPECT_EQ(cryptor_crc32(msg.data(), 9), 0xCBF43926u);
  EXPECT_EQ(cryptor_crc32(nullptr, 0), 0u);
  EXPECT_EQ(cryptor_crc32(msg.data(), -1), 0u);
  for (std::int32_t cut = 0; cut <= 9; ++cut) {
    SCOPED_TRACE(cut);
    const std::uint32_t head = cryptor_crc32(msg.data(), cut);
    EXPECT_EQ(cryptor_crc32_update(head, msg.data() + cut, 9 - cut), 0xCBF43926u);
  }
  EXPECT_EQ(cryptor_crc32_update(0xCBF43926u, nullptr, 5), 0xCBF43926u);
}

#ifdef CRYPTOR_HAVE_PEERS
// Lengths around the block edges, at offsets 0 to 3.
constexpr std::size_t EDGE_LENGTHS[] = {0,  1,  3,   4,   5,   55,   56,  63,
                                        64, 65, 119, 120, 127, 1000, 4099};

template <class Hash>
void check_against_openssl(testutil::Rng& rng) {
  const Bytes keys[] = {
      {}, rng.bytes(1), rng.bytes(16), rng.bytes(64), rng.bytes(65), rng.bytes(131)};
  // OpenSSL reads a null key as "the key of the last call": the empty key
  // goes in as a pointer to nothing.
  const std::uint8_t nothing = 0;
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
      Hash::oneshot(buf.data() + offset, static_cast<std::int32_t>(len), got);
      EXPECT_EQ(to_hex(got), want_hex);
      const std::size_t cut = len == 0 ? 0 : rng.below(static_cast<std::uint32_t>(len));
      EXPECT_EQ(digest_in_pieces<Hash>(msg, {cut}), want_hex) << "cut at " << cut;

      const Bytes& key = keys[rng.below(6)];
      const std::uint8_t* k = key.empty() ? &nothing : key.data();
      ASSERT_NE(HMAC(Hash::md(), k, static_cast<int>(key.size()), msg.data(), msg.size(), want,
                     &want_len),
                nullptr);
      Hash::mac(buf.data() + offset, static_cast<std::int32_t>(len), k, len_of(key), got);
      EXPECT_EQ(to_hex(got), to_hex({want, want_len})) << "key of " << key.size();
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

TEST(CapiOracle, Crc32MatchesZlib) {
  testutil::Rng rng;
  SCOPED_TRACE(rng.seed_note());
  for (std::size_t len : EDGE_LENGTHS) {
    SCOPED_TRACE(len);
    const Bytes msg = rng.bytes(len);
    const auto want = static_cast<std::uint32_t>(::crc32(0L, msg.data(), static_cast<uInt>(len)));
    EXPECT_EQ(cryptor_crc32(msg.data(), len_of(msg)), want);
    const auto cut = static_cast<std::int32_t>(len / 3);
    EXPECT_EQ(
        cryptor_crc32_update(cryptor_crc32(msg.data(), cut), msg.data() + cut, len_of(msg) - cut),
        want);
  }
}
#endif

// ---- The cryptor format ---------------------------------------------------

const Bytes DEFAULT_KEY = from_hex(CRYPTOR_TEST_DEFAULT_KEY_HEX);

// The cipher key as the README defines it: the key bytes zero-padded up to
// 16, their MD5 beyond (MD5 as checked against RFC 1321 above).
Bytes cipher_key(const Bytes& key) {
  Bytes k(16, 0);
  if (key.size() > 16) {
    cryptor_md5(key.data(), len_of(key), k.data());
  } else {
    std::copy(key.begin(), key.end(), k.begin());
  }
  return k;
}

// Encrypts through the C API, with canaries after a buffer of exactly the
// ciphertext's size; key null selects the default key.
Bytes encrypt(const Bytes& plain, const std::uint8_t* key, std::int32_t key_len) {
  const std::int32_t size = cryptor_encrypt(plain.data(), len_of(plain), key, key_len, nullptr, 0);
  Bytes out(static_cast<std::size_t>(size) + CANARY, DIRTY);
  EXPECT_EQ(cryptor_encrypt(plain.data(), len_of(plain), key, key_len, out.data(), size), size);
  EXPECT_TRUE(untouched(out, static_cast<std::size_t>(size)));
  out.resize(static_cast<std::size_t>(size));
  return out;
}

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
    // An empty key is the empty key, not the default one: not null.
    const std::uint8_t empty = 0;
    const std::uint8_t* k = key.empty() ? &empty : key.data();
    EXPECT_EQ(to_hex(encrypt(plain, k, len_of(key))), cipher_hex);
    for (auto decrypt : {cryptor_decrypt, cryptor_decrypt_strict}) {
      Bytes out(cipher.size() + CANARY, DIRTY);
      ASSERT_EQ(decrypt(cipher.data(), len_of(cipher), k, len_of(key), out.data(), len_of(cipher)),
                len_of(plain));
      EXPECT_EQ(Bytes(out.begin(), out.begin() + len_of(plain)), plain);
      EXPECT_TRUE(untouched(out, cipher.size()));
    }
  }
  EXPECT_GT(frames, 10);
}

// A null key is the build's default key whatever key_len says; an empty
// key is another key.
TEST(CapiCryptor, NullKeyIsTheDefaultKey) {
  const Bytes plain = bytes_of("Hello from libcryptor!");
  const Bytes with_default = encrypt(plain, DEFAULT_KEY.data(), len_of(DEFAULT_KEY));
  for (std::int32_t ignored : {0, 5, -3, 999}) {
    SCOPED_TRACE(ignored);
    EXPECT_EQ(encrypt(plain, nullptr, ignored), with_default);
    Bytes out(with_default.size(), DIRTY);
    ASSERT_EQ(cryptor_decrypt_strict(with_default.data(), len_of(with_default), nullptr, ignored,
                                     out.data(), len_of(out)),
              len_of(plain));
    EXPECT_EQ(Bytes(out.begin(), out.begin() + len_of(plain)), plain);
  }
  // The README's reading of the frame, under the default key's cipher key.
  EXPECT_EQ(with_default,
            *ref::cryptor_ciphertext(plain, ref::xxtea_key(cipher_key(DEFAULT_KEY).data())));
  const std::uint8_t empty = 0;
  if (cipher_key(DEFAULT_KEY) != Bytes(16, 0)) {
    EXPECT_NE(encrypt(plain, &empty, 0), with_default);
  }

  std::uint8_t password[CRYPTOR_PASSWORD_MAX + CANARY];
  std::memset(password, DIRTY, sizeof password);
  const std::size_t shown = DEFAULT_KEY.size() < 16 ? DEFAULT_KEY.size() : 16;
  const Bytes default_cipher_key = cipher_key(DEFAULT_KEY);
  for (std::int32_t ignored : {0, 999}) {
    ASSERT_EQ(cryptor_make_password(nullptr, ignored, password), static_cast<std::int32_t>(shown));
    EXPECT_EQ(Bytes(password, password + shown),
              Bytes(default_cipher_key.data(), default_cipher_key.data() + shown));
    EXPECT_TRUE(untouched(Bytes(password, password + sizeof password), shown));
  }
}

// makePassword's bytes: the first min(key_len, 16) bytes of the cipher key.
TEST(CapiCryptor, MakePassword) {
  testutil::Rng rng;
  SCOPED_TRACE(rng.seed_note());
  for (std::int32_t len : {-1, 0, 1, 3, 15, 16, 17, 40}) {
    SCOPED_TRACE(len);
    const Bytes key = rng.bytes(len > 0 ? static_cast<std::size_t>(len) : 1);
    Bytes out(CRYPTOR_PASSWORD_MAX + CANARY, DIRTY);
    const std::int32_t want = len <= 0 ? 0 : len < 16 ? len : 16;
    ASSERT_EQ(cryptor_make_password(key.data(), len, out.data()), want);
    const Bytes k = cipher_key(len > 0 ? key : Bytes{});
    EXPECT_EQ(Bytes(out.begin(), out.begin() + want), Bytes(k.begin(), k.begin() + want));
    EXPECT_TRUE(untouched(out, static_cast<std::size_t>(want)));
  }
}

// Encrypt and both decrypts restore every length from 0 to 70, out of place
// and in place, under keys that are padded and keys that are hashed; sizes
// are what the size queries said.
TEST(CapiCryptor, RoundTrips) {
  testutil::Rng rng;
  SCOPED_TRACE(rng.seed_note());
  for (std::size_t key_len : {1u, 16u, 17u, 40u}) {
    const Bytes key = rng.bytes(key_len);
    for (std::int32_t len = 0; len <= 70; ++len) {
      SCOPED_TRACE("key " + std::to_string(key_len) + ", length " + std::to_string(len));
      const Bytes plain = rng.bytes(static_cast<std::size_t>(len));
      const Bytes cipher = encrypt(plain, key.data(), len_of(key));
      EXPECT_EQ(len_of(cipher), (len + 3) / 4 * 4 + 4);
      if (len > 0) {
        EXPECT_EQ(cipher, *ref::cryptor_ciphertext(plain, ref::xxtea_key(cipher_key(key).data())));
      }
      for (auto decrypt : {cryptor_decrypt, cryptor_decrypt_strict}) {
        EXPECT_EQ(decrypt(cipher.data(), len_of(cipher), key.data(), len_of(key), nullptr, 0),
                  len_of(cipher));
        Bytes buf = cipher;
        ASSERT_EQ(
            decrypt(buf.data(), len_of(buf), key.data(), len_of(key), buf.data(), len_of(buf)),
            len);
        EXPECT_EQ(Bytes(buf.begin(), buf.begin() + len), plain);
      }
      Bytes in_place = plain;
      in_place.resize(cipher.size());
      EXPECT_EQ(cryptor_encrypt(in_place.data(), len, key.data(), len_of(key), in_place.data(),
                                len_of(in_place)),
                len_of(cipher));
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
// after them touched.
TEST(CapiCryptor, StrictRefusesFramesEncryptNeverWrites) {
  const Bytes key16 = from_hex("000102030405060708090a0b0c0d0e0f");
  constexpr std::size_t R = 12;
  constexpr std::size_t NONE = 99;
  struct Case {
    std::int32_t trailer;
    std::size_t nonzero_at;
    bool lenient, strict;
  };
  const Case cases[] = {
      {static_cast<std::int32_t>(R) - 7, NONE, true, false},
      {static_cast<std::int32_t>(R) - 4, NONE, true, false},
      {static_cast<std::int32_t>(R) - 3, NONE, true, true},
      {static_cast<std::int32_t>(R) - 1, NONE, true, true},
      {static_cast<std::int32_t>(R), NONE, true, true},
      {static_cast<std::int32_t>(R) + 1, NONE, false, false},
      {-1, NONE, false, false},
      {static_cast<std::int32_t>(R) - 3, R - 3, true, false},
      {static_cast<std::int32_t>(R) - 3, R - 1, true, false},
      {static_cast<std::int32_t>(R) - 2, R - 2, true, false},
      {static_cast<std::int32_t>(R) - 1, R - 1, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("trailer " + std::to_string(c.trailer) + ", non-zero at " +
                 std::to_string(c.nonzero_at));
    const Bytes cipher = hand_frame(R, c.trailer, c.nonzero_at, key16);
    Bytes out(cipher.size() + CANARY, DIRTY);
    EXPECT_EQ(cryptor_decrypt(cipher.data(), len_of(cipher), key16.data(), 16, out.data(),
                              len_of(cipher)),
              c.lenient ? c.trailer : std::int32_t{CRYPTOR_E_DECRYPT});
    std::fill(out.begin(), out.end(), DIRTY);
    const std::int32_t r = cryptor_decrypt_strict(cipher.data(), len_of(cipher), key16.data(), 16,
                                                  out.data(), len_of(cipher));
    EXPECT_TRUE(untouched(out, cipher.size()));
    if (c.strict) {
      EXPECT_EQ(r, c.trailer);
    } else {
      EXPECT_EQ(r, CRYPTOR_E_DECRYPT);
      EXPECT_EQ(Bytes(out.begin(), out.begin() + len_of(cipher)), Bytes(cipher.size(), 0));
    }
  }
}

// Sizes and capacities: a size query writes nothing; one byte short writes
// nothing; the exact size writes nothing past it.
TEST(CapiCryptor, SizesAndCapacities) {
  const Bytes key = bytes_of("capacity key");
  for (std::int32_t len : {0, 1, 3, 4, 5, 8, 63, 64, 65}) {
    SCOPED_TRACE(len);
    const Bytes plain(static_cast<std::size_t>(len), 0x5A);
    const std::int32_t t = (len + 3) / 4 * 4 + 4;
    EXPECT_EQ(cryptor_encrypt(plain.data(), len, key.data(), len_of(key), nullptr, 0), t);
    EXPECT_EQ(cryptor_encrypt(nullptr, len, key.data(), len_of(key), nullptr, 0), t);
    Bytes out(static_cast<std::size_t>(t) + CANARY, DIRTY);
    EXPECT_EQ(cryptor_encrypt(plain.data(), len, key.data(), len_of(key), out.data(), t - 1),
              CRYPTOR_E_SIZE);
    EXPECT_TRUE(untouched(out, 0));
    const Bytes cipher = encrypt(plain, key.data(), len_of(key));
    for (auto decrypt : {cryptor_decrypt, cryptor_decrypt_strict}) {
      EXPECT_EQ(decrypt(cipher.data(), t, key.data(), len_of(key), out.data(), t - 1),
                CRYPTOR_E_DECRYPT);
      EXPECT_TRUE(untouched(out, 0));
      EXPECT_EQ(decrypt(cipher.data(), t, key.data(), len_of(key), out.data(), t), len);
      EXPECT_TRUE(untouched(out, static_cast<std::size_t>(t)));
      std::fill(out.begin(), out.end(), DIRTY);
    }
  }
  // Edge cases of the lengths, for both decrypts alike.
  const std::uint8_t in[8] = {};
  std::uint8_t out[8];
  EXPECT_EQ(cryptor_encrypt(in, -1, key.data(), len_of(key), out, 8), CRYPTOR_E_SIZE);
  EXPECT_EQ(cryptor_encrypt(nullptr, 4, key.data(), len_of(key), out, 8), CRYPTOR_E_SIZE);
  EXPECT_EQ(cryptor_encrypt(nullptr, 0, key.data(), len_of(key), out, 8), 4);
  EXPECT_EQ(cryptor_encrypt(in, INT32_MAX - 6, key.data(), len_of(key), nullptr, 0),
            CRYPTOR_E_SIZE);
  EXPECT_EQ(cryptor_encrypt(in, INT32_MAX - 7, key.data(), len_of(key), nullptr, 0), INT32_MAX - 3);
  for (auto decrypt : {cryptor_decrypt, cryptor_decrypt_strict}) {
    EXPECT_EQ(decrypt(in, 6, key.data(), len_of(key), out, 8), CRYPTOR_E_DECRYPT);
    EXPECT_EQ(decrypt(in, 6, key.data(), len_of(key), nullptr, 0), CRYPTOR_E_DECRYPT);
    EXPECT_EQ(decrypt(in, 0, key.data(), len_of(key), out, 8), 0);
    EXPECT_EQ(decrypt(in, -4, key.data(), len_of(key), out, 8), 0);
    EXPECT_EQ(decrypt(nullptr, 8, key.data(), len_of(key), out, 8), 0);
    EXPECT_EQ(decrypt(in, 8, key.data(), len_of(key), nullptr, 0), 8);
  }
}

// ---- TEA ------------------------------------------------------------------

// The block cipher is the published TEA's state after 16 cycles, on
// big-endian words; keys load their first 16 bytes, zero-padded.
TEST(CapiTea, BlockIsSixteenPublishedCycles) {
  testutil::Rng rng;
  SCOPED_TRACE(rng.seed_note());
  for (std::size_t key_len : {0u, 3u, 16u, 20u}) {
    SCOPED_TRACE(key_len);
    const Bytes key = rng.bytes(key_len);
    const Bytes block = rng.bytes(8);
    cryptor_tea_key words;
    cryptor_tea_load_key(key.data(), len_of(key), &words);
    std::uint8_t got[8];
    cryptor_tea_encrypt_block(block.data(), &words, got);
    std::uint8_t want[8];
    std::memcpy(want, block.data(), 8);
    ref::tea16_encrypt(want, ref::tea_key(key));
    EXPECT_EQ(to_hex(got), to_hex(want));
    cryptor_tea_decrypt_block(got, &words, got);
    EXPECT_EQ(to_hex(got), to_hex(block));
  }
}

// The framed sizes of the format's table, and the lengths it refuses.
TEST(CapiTea, FramedSize) {
  const std::pair<std::int32_t, std::int32_t> sizes[] = {{0, 16},
                                                         {1, 16},
                                                         {6, 16},
                                                         {7, 24},
                                                         {8, 24},
                                                         {14, 24},
                                                         {15, 32},
                                                         {100, 112},
                                                         {1000, 1016},
                                                         {-1, -1},
                                                         {INT32_MAX - 17, INT32_MAX - 7},
                                                         {INT32_MAX - 16, -1}};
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
  for (std::int32_t len = 0; len <= 40; ++len) {
    SCOPED_TRACE(len);
    const Bytes plain = rng.bytes(static_cast<std::size_t>(len));
    const std::int32_t size = cryptor_tea_framed_size(len);
    Bytes cipher(static_cast<std::size_t>(size) + CANARY, DIRTY);
    ASSERT_EQ(cryptor_tea_framed_encrypt(plain.data(), len, key.data(), 16, cipher.data(), size),
              size);
    EXPECT_TRUE(untouched(cipher, static_cast<std::size_t>(size)));
    cipher.resize(static_cast<std::size_t>(size));
    const Bytes stream = ref::tea_unchain(cipher.data(), cipher.size(), ref::tea_key(key));
    const std::size_t pad = stream[0] & 7;
    ASSERT_EQ(pad + 10 + plain.size(), stream.size());
    EXPECT_EQ(Bytes(stream.begin() + static_cast<std::ptrdiff_t>(pad + 3), stream.end() - 7),
              plain);
    EXPECT_EQ(Bytes(stream.end() - 7, stream.end()), Bytes(7, 0));

    Bytes out(plain.size() + CANARY, DIRTY);
    EXPECT_EQ(cryptor_tea_framed_decrypt(cipher.data(), size, key.data(), 16, out.data(), len),
              len);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + len), plain);
    EXPECT_TRUE(untouched(out, plain.size()));
    if (len > 0) {
      std::fill(out.begin(), out.end(), DIRTY);
      EXPECT_EQ(
          cryptor_tea_framed_decrypt(cipher.data(), size, key.data(), 16, out.data(), len - 1),
          CRYPTOR_E_SIZE);
      EXPECT_TRUE(untouched(out, 0));
    }
  }
}

// A zero tail that does not check is CRYPTOR_E_TAIL, never 0, and leaves
// the unconfirmed plaintext wiped; an empty plaintext is 0.
TEST(CapiTea, FramedTailRefusal) {
  const Bytes key = bytes_of("sixteen byte key");
  for (std::int32_t len : {0, 1, 6, 7, 20}) {
    SCOPED_TRACE(len);
    const Bytes plain(static_cast<std::size_t>(len), 0x77);
    const std::int32_t size = cryptor_tea_framed_size(len);
    Bytes cipher(static_cast<std::size_t>(size));
    ASSERT_EQ(cryptor_tea_framed_encrypt(plain.data(), len, key.data(), 16, cipher.data(), size),
              size);
    cipher.back() ^= 0x01;
    for (std::int32_t cap : {len, size}) {
      Bytes out(static_cast<std::size_t>(cap) + CANARY, DIRTY);
      EXPECT_EQ(cryptor_tea_framed_decrypt(cipher.data(), size, key.data(), 16, out.data(), cap),
                CRYPTOR_E_TAIL);
      const std::size_t wiped = static_cast<std::size_t>(std::min(size - 10, cap));
      EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(wiped)),
                Bytes(wiped, 0));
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

// What the framed functions refuse, each with -1 and nothing written.
TEST(CapiTea, FramedRefusals) {
  const Bytes key = bytes_of("sixteen byte key");
  std::uint8_t in[24] = {};
  Bytes out(24 + CANARY, DIRTY);
  for (std::int32_t in_len : {-8, 0, 8, 17, 23}) {
    EXPECT_EQ(cryptor_tea_framed_decrypt(in, in_len, key.data(), 16, out.data(), 24),
              CRYPTOR_E_SIZE)
        << in_len;
  }
  EXPECT_EQ(cryptor_tea_framed_decrypt(nullptr, 16, key.data(), 16, out.data(), 24),
            CRYPTOR_E_SIZE);
  EXPECT_EQ(cryptor_tea_framed_decrypt(in, 16, key.data(), 16, nullptr, 24), CRYPTOR_E_SIZE);
  EXPECT_EQ(cryptor_tea_framed_decrypt(in, 16, nullptr, 16, out.data(), 24), CRYPTOR_E_SIZE);
  EXPECT_EQ(cryptor_tea_framed_encrypt(in, 7, key.data(), 16, out.data(), 23), CRYPTOR_E_SIZE);
  EXPECT_EQ(cryptor_tea_framed_encrypt(in, 7, key.data(), 16, nullptr, 24), CRYPTOR_E_SIZE);
  EXPECT_EQ(cryptor_tea_framed_encrypt(nullptr, 7, key.data(), 16, out.data(), 24), CRYPTOR_E_SIZE);
  EXPECT_EQ(cryptor_tea_framed_encrypt(in, 7, nullptr, 16, out.data(), 24), CRYPTOR_E_SIZE);
  EXPECT_EQ(cryptor_tea_framed_encrypt(in, -1, key.data(), 16, out.data(), 24), CRYPTOR_E_SIZE);
  EXPECT_TRUE(untouched(out, 0));

  // A 16-byte frame whose header says pad 7 holds no plaintext.
  Bytes stream(16, 0);
  stream[0] = 0x07;
  const Bytes cipher = ref::tea_chain(stream, ref::tea_key(key));
  EXPECT_EQ(cryptor_tea_framed_decrypt(cipher.data(), 16, key.data(), 16, out.data(), 24),
            CRYPTOR_E_SIZE);
  EXPECT_TRUE(untouched(out, 0));
}

TEST(Capi, Version) { EXPECT_STREQ(cryptor_version(), CRYPTOR_TEST_VERSION); }

}  // namespace
