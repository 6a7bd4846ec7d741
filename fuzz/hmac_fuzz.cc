// HMAC-MD5, HMAC-SHA1 and HMAC-SHA256 for keys of 0 to 200 bytes and
// arbitrary messages cut into updates at points the input chooses: the
// streamed MAC and the one-shot MAC must both equal OpenSSL's HMAC, and
// final must write the digest length and nothing beyond.
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstdint>

#include "fuzz/fuzz_util.h"
#include "testutil/digests.h"

using namespace cryptor;  // the library's C++ API

namespace {

using fuzz::Bytes;

// The MACs as the tests describe them, with OpenSSL's method beside each.
struct HmacMd5 : testutil::Md5Mac {
  static const EVP_MD* md() { return EVP_md5(); }
};
struct HmacSha1 : testutil::Sha1Mac {
  static const EVP_MD* md() { return EVP_sha1(); }
};
struct HmacSha256 : testutil::Sha256Mac {
  static const EVP_MD* md() { return EVP_sha256(); }
};

template <class Mac>
void check(const fuzz::HeapBytes& key, const fuzz::HeapBytes& msg,
           const std::vector<std::size_t>& cuts) {
  std::uint8_t want[EVP_MAX_MD_SIZE];
  unsigned want_len = 0;
  // OpenSSL refuses a null key even of length 0; HeapBytes never is null.
  FUZZ_CHECK(HMAC(Mac::md(), key.data(), key.len(), msg.data(), msg.bytes().size(), want,
                  &want_len) != nullptr);
  const Bytes expected(want, want + want_len);

  typename Mac::State s;
  Mac::init(&s, key.data(), key.len());
  fuzz::each_piece(msg.data(), msg.bytes().size(), cuts, [&](const std::uint8_t* p, std::size_t n) {
    Mac::update(&s, p, static_cast<std::int32_t>(n));
  });
  fuzz::HeapBytes out(Mac::D, 0);
  Mac::final(&s, key.data(), key.len(), out.data());
  FUZZ_CHECK(out.bytes() == expected);

  fuzz::HeapBytes one(Mac::D, 1);
  Mac::once(msg.data(), msg.len(), key.data(), key.len(), one.data());
  FUZZ_CHECK(one.bytes() == expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const auto offset = in.ConsumeIntegralInRange<std::size_t>(0, 3);
  const std::vector<std::size_t> cuts = fuzz::piece_lengths(in, 6);
  const fuzz::HeapBytes key(
      in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange<std::size_t>(0, 200)), 3 - offset);
  const fuzz::HeapBytes msg(in.ConsumeRemainingBytes<std::uint8_t>(), offset);
  check<HmacMd5>(key, msg, cuts);
  check<HmacSha1>(key, msg, cuts);
  check<HmacSha256>(key, msg, cuts);
  return 0;
}
