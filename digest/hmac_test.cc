#include "digest/hmac.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "testutil/digests.h"
#include "testutil/hex.h"

using namespace cryptor;  // the library's C++ API

namespace {

using Bytes = std::vector<std::uint8_t>;
using testutil::bytes_of;
using testutil::to_hex;

Bytes rep(std::uint8_t byte, std::size_t n) { return Bytes(n, byte); }

Bytes counting(std::uint8_t first, std::uint8_t last) {
  Bytes out;
  for (unsigned b = first; b <= last; ++b)
    out.push_back(static_cast<std::uint8_t>(b));
  return out;
}

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::int32_t len_of(const Bytes& b) { return static_cast<std::int32_t>(b.size()); }

struct HmacCase {
  Bytes key;
  Bytes data;
  std::string_view mac;  // shorter than the digest where the source truncates it
};

// Each variant: the HMAC record of testutil/digests.h with its published
// cases and the MAC of the empty message under the empty key.
struct Md5Variant : testutil::Md5Mac {
  static constexpr auto start_pads = hmac_md5_start_pads;
  static constexpr auto finish_pads = hmac_md5_finish_pads;
  // RFC 2202, section 2
  static std::vector<HmacCase> published() {
    return {
        {rep(0x0b, 16), bytes_of("Hi There"), "9294727a3638bb1c13f48ef8158bfc9d"},
        {bytes_of("Jefe"), bytes_of("what do ya want for nothing?"),
         "750c783e6ab0b503eaa86e310a5db738"},
        {rep(0xaa, 16), rep(0xdd, 50), "56be34521d144c88dbb8c733f0e8b3f6"},
        {counting(0x01, 0x19), rep(0xcd, 50), "697eaf0aca3a3aea3a75164746ffaa79"},
        {rep(0x0c, 16), bytes_of("Test With Truncation"), "56461ef2342edc00f9bab995690efd4c"},
        {rep(0xaa, 80), bytes_of("Test Using Larger Than Block-Size Key - Hash Key First"),
         "6b1ab7fe4bd7bf8f0b62e6ce61b9d0cd"},
        {rep(0xaa, 80),
         bytes_of("Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data"),
         "6f630fad67cda0ee1fb1f562db3aa53e"},
    };
  }
  static constexpr std::string_view EMPTY = "74e6f7298a9c2d168935f58c001bad88";  // Python's hmac
};

struct Sha1Variant : testutil::Sha1Mac {
  static constexpr auto start_pads = hmac_sha1_start_pads;
  static constexpr auto finish_pads = hmac_sha1_finish_pads;
  // RFC 2202, section 3
  static std::vector<HmacCase> published() {
    return {
        {rep(0x0b, 20), bytes_of("Hi There"), "b617318655057264e28bc0b6fb378c8ef146be00"},
        {bytes_of("Jefe"), bytes_of("what do ya want for nothing?"),
         "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
        {rep(0xaa, 20), rep(0xdd, 50), "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
        {counting(0x01, 0x19), rep(0xcd, 50), "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
        {rep(0x0c, 20), bytes_of("Test With Truncation"),
         "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04"},
        {rep(0xaa, 80), bytes_of("Test Using Larger Than Block-Size Key - Hash Key First"),
         "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
        {rep(0xaa, 80),
         bytes_of("Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data"),
         "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"},
    };
  }
  static constexpr std::string_view EMPTY = "fbdb1d1b18aa6c08324b7d64b71fb76370690e1d";
};

struct Sha256Variant : testutil::Sha256Mac {
  static constexpr auto start_pads = hmac_sha256_start_pads;
  static constexpr auto finish_pads = hmac_sha256_finish_pads;
  // RFC 4231, section 4 (test case 5 is truncated to 128 bits there)
  static std::vector<HmacCase> published() {
    return {
        {rep(0x0b, 20), bytes_of("Hi There"),
         "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {bytes_of("Jefe"), bytes_of("what do ya want for nothing?"),
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {rep(0xaa, 20), rep(0xdd, 50),
         "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
        {counting(0x01, 0x19), rep(0xcd, 50),
         "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
        {rep(0x0c, 20), bytes_of("Test With Truncation"), "a3b6167473100ee06e0c796c2955552b"},
        {rep(0xaa, 131), bytes_of("Test Using Larger Than Block-Size Key - Hash Key First"),
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
        {rep(0xaa, 131),
         bytes_of("This is a test using a larger than block-size key and a larger than block-size "
                  "data. The key needs to be hashed before being used by the HMAC algorithm."),
         "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
    };
  }
  static constexpr std::string_view EMPTY =
      "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad";
};

template <class Mac>
class Hmac : public ::testing::Test {};
using Variants = ::testing::Types<Md5Variant, Sha1Variant, Sha256Variant>;
TYPED_TEST_SUITE(Hmac, Variants);

// The hash under a variant, to spell RFC 2104's definition where a test
// needs it.
template <class Mac>
Bytes hash_of(const Bytes& m) {
  return testutil::one_shot<typename Mac::Hash>(m);
}

template <class Mac>
std::string once_hex(const Bytes& m, const Bytes& k) {
  std::uint8_t out[Mac::D];
  Mac::once(m.data(), len_of(m), k.data(), len_of(k), out);
  return to_hex(out);
}

// init, the message in pieces of the given lengths (the rest in one more
// piece), then final.
template <class Mac>
std::string streamed_hex(const Bytes& m, const Bytes& k, const std::vector<std::size_t>& pieces) {
  typename Mac::State s;
  Mac::init(&s, k.data(), len_of(k));
  std::size_t done = 0;
  for (std::size_t piece : pieces) {
    const std::size_t n = std::min(piece, m.size() - done);
    Mac::update(&s, m.data() + done, static_cast<std::int32_t>(n));
    done += n;
  }
  Mac::update(&s, m.data() + done, static_cast<std::int32_t>(m.size() - done));
  std::uint8_t out[Mac::D];
  Mac::final(&s, k.data(), len_of(k), out);
  return to_hex(out);
}

TYPED_TEST(Hmac, PublishedCases) {
  int index = 0;
  for (const auto& c : TypeParam::published()) {
    SCOPED_TRACE("test case " + std::to_string(++index));
    EXPECT_EQ(once_hex<TypeParam>(c.data, c.key).substr(0, c.mac.size()), c.mac);
    EXPECT_EQ(streamed_hex<TypeParam>(c.data, c.key, {1, 0, 7}).substr(0, c.mac.size()), c.mac);
  }
}

// A key_len of zero or less is the empty key and the key pointer is not
// read; a message length of zero or less is the empty message.
TYPED_TEST(Hmac, EmptyAndNegativeLengthsReadNothing) {
  std::uint8_t out[TypeParam::D];
  for (std::int32_t key_len : {0, -1, -64}) {
    SCOPED_TRACE(key_len);
    typename TypeParam::State s;
    TypeParam::init(&s, nullptr, key_len);
    TypeParam::update(&s, nullptr, -1);
    TypeParam::final(&s, nullptr, key_len, out);
    EXPECT_EQ(to_hex(out), TypeParam::EMPTY);
    TypeParam::once(nullptr, key_len, nullptr, key_len, out);
    EXPECT_EQ(to_hex(out), TypeParam::EMPTY);
  }
}

// RFC 2104: a key longer than the block is replaced by its digest, so the
// MAC under a 65-byte key equals the MAC under that key's digest. A 64-byte
// key is used as it is.
TYPED_TEST(Hmac, LongKeysAreHashedAndBlockSizeKeysAreNot) {
  const Bytes msg = bytes_of("the key block threshold");
  for (int key_len : {65, 200}) {
    SCOPED_TRACE(key_len);
    const Bytes key = counting(1, static_cast<std::uint8_t>(key_len));
    EXPECT_EQ(once_hex<TypeParam>(msg, key), once_hex<TypeParam>(msg, hash_of<TypeParam>(key)));
  }
  const Bytes key64 = counting(1, 64);
  EXPECT_NE(once_hex<TypeParam>(msg, key64), once_hex<TypeParam>(msg, hash_of<TypeParam>(key64)));
}

TYPED_TEST(Hmac, SplitsMatchOneShot) {
  Bytes msg(300);
  for (std::size_t i = 0; i < msg.size(); ++i)
    msg[i] = static_cast<std::uint8_t>(i * 13 + 1);
  const Bytes key = bytes_of("split key");
  const std::string want = once_hex<TypeParam>(msg, key);
  const std::vector<std::vector<std::size_t>> splits = {
      {0}, {1}, {63}, {64}, {65}, {0, 1, 63, 64, 65}, {55, 1, 8}, {119, 1}, {299}};
  for (const auto& pieces : splits) {
    SCOPED_TRACE(::testing::PrintToString(pieces));
    EXPECT_EQ(streamed_hex<TypeParam>(msg, key, pieces), want);
  }
}

TYPED_TEST(Hmac, WritesExactlyTheDigestLength) {
  const auto c = TypeParam::published()[1];
  std::uint8_t out[TypeParam::D + 8];
  std::memset(out, 0xEE, sizeof out);
  TypeParam::once(c.data.data(), len_of(c.data), c.key.data(), len_of(c.key), out);
  EXPECT_EQ(to_hex({out, TypeParam::D}), c.mac);
  EXPECT_EQ(to_hex({out + TypeParam::D, 8}), "eeeeeeeeeeeeeeee");

  std::memset(out, 0xEE, sizeof out);
  typename TypeParam::State s;
  TypeParam::init(&s, c.key.data(), len_of(c.key));
  TypeParam::update(&s, c.data.data(), len_of(c.data));
  TypeParam::final(&s, c.key.data(), len_of(c.key), out);
  EXPECT_EQ(to_hex({out, TypeParam::D}), c.mac);
  EXPECT_EQ(to_hex({out + TypeParam::D, 8}), "eeeeeeeeeeeeeeee");
}

// The context holds nothing of the key given to init: final builds the outer
// block from its own key alone. The expected value is RFC 2104's formula
// H(K2 ^ opad || H(K1 ^ ipad || m)) spelled out with the hash, for a short
// outer key and for one longer than the block (hashed again in final).
TYPED_TEST(Hmac, FinalUsesOnlyTheKeyItIsGiven) {
  const Bytes inner_key = bytes_of("inner");
  const Bytes msg = bytes_of("what the context holds");
  auto padded = [](Bytes key, std::uint8_t pad) {
    if (key.size() > 64) key = hash_of<TypeParam>(key);
    key.resize(64, 0);
    for (auto& b : key)
      b ^= pad;
    return key;
  };
  const Bytes inner = hash_of<TypeParam>(padded(inner_key, 0x36) + msg);
  for (const Bytes& outer_key : {bytes_of("outer"), rep(0x42, 100)}) {
    SCOPED_TRACE(outer_key.size());
    typename TypeParam::State s;
    TypeParam::init(&s, inner_key.data(), len_of(inner_key));
    TypeParam::update(&s, msg.data(), len_of(msg));
    std::uint8_t out[TypeParam::D];
    TypeParam::final(&s, outer_key.data(), len_of(outer_key), out);
    EXPECT_EQ(to_hex(out), to_hex(hash_of<TypeParam>(padded(outer_key, 0x5c) + inner)));
  }
}

TYPED_TEST(Hmac, InitOnAnyStateGivesTheFreshMac) {
  const auto c = TypeParam::published()[5];  // a key longer than the block
  auto mac_on = [&](typename TypeParam::State* s) {
    TypeParam::init(s, c.key.data(), len_of(c.key));
    TypeParam::update(s, c.data.data(), len_of(c.data));
    std::uint8_t out[TypeParam::D];
    TypeParam::final(s, c.key.data(), len_of(c.key), out);
    return to_hex(out).substr(0, c.mac.size());
  };
  for (int fill : {0x00, 0xA5, 0xFF}) {
    SCOPED_TRACE(fill);
    typename TypeParam::State s;
    std::memset(&s, fill, sizeof s);  // never initialised
    EXPECT_EQ(mac_on(&s), c.mac);
    EXPECT_EQ(mac_on(&s), c.mac);  // the same context, holding a finished MAC
  }
}

// The pads kept beside: start_pads takes the key once, the message goes to
// the inner context in pieces, finish_pads reads no key. The published MACs.
TYPED_TEST(Hmac, PadsKeptBesideGiveTheSameMac) {
  int index = 0;
  for (const auto& c : TypeParam::published()) {
    SCOPED_TRACE("test case " + std::to_string(++index));
    Bytes key = c.key;
    typename TypeParam::State inner, outer;
    TypeParam::start_pads(&inner, &outer, key.data(), len_of(key));
    std::fill(key.begin(), key.end(), std::uint8_t{0});  // read by start_pads alone
    const std::int32_t cut = len_of(c.data) / 3;
    TypeParam::update(&inner, c.data.data(), cut);
    TypeParam::update(&inner, c.data.data() + cut, len_of(c.data) - cut);
    std::uint8_t out[TypeParam::D + 8];
    std::memset(out, 0xEE, sizeof out);
    TypeParam::finish_pads(&inner, &outer, out);
    EXPECT_EQ(to_hex({out, TypeParam::D}).substr(0, c.mac.size()), c.mac);
    EXPECT_EQ(to_hex({out + TypeParam::D, 8}), "eeeeeeeeeeeeeeee");
  }
}

// out may be the key, for the one-shot and for final, which reads a key
// longer than the block again after the inner hash: each published case,
// its key in a buffer that holds the MAC too, the MAC written over it.
TYPED_TEST(Hmac, OutMayBeTheKey) {
  int index = 0;
  for (const auto& c : TypeParam::published()) {
    SCOPED_TRACE("test case " + std::to_string(++index));
    const std::size_t buf_len = std::max(c.key.size(), TypeParam::D);
    Bytes buf = c.key;
    buf.resize(buf_len);
    TypeParam::once(c.data.data(), len_of(c.data), buf.data(), len_of(c.key), buf.data());
    EXPECT_EQ(to_hex({buf.data(), TypeParam::D}).substr(0, c.mac.size()), c.mac) << "one-shot";

    buf = c.key;
    buf.resize(buf_len);
    typename TypeParam::State s;
    TypeParam::init(&s, buf.data(), len_of(c.key));
    TypeParam::update(&s, c.data.data(), len_of(c.data));
    TypeParam::final(&s, buf.data(), len_of(c.key), buf.data());
    EXPECT_EQ(to_hex({buf.data(), TypeParam::D}).substr(0, c.mac.size()), c.mac) << "final";
  }
}

}  // namespace
