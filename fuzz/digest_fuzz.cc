// MD5, SHA-1 and SHA-256 over arbitrary data cut into updates at points the
// input chooses, at offsets 0 to 3: the streamed digest must equal the
// one-shot digest and OpenSSL's, and a second final the first.
#include <openssl/evp.h>

#include <cstdint>

#include "fuzz/fuzz_util.h"
#include "testutil/digests.h"

using namespace cryptor;  // the library's C++ API

namespace {

using fuzz::Bytes;

// The hashes as the tests describe them, with OpenSSL's method beside each.
struct Md5 : testutil::Md5Hash {
  static const EVP_MD* md() { return EVP_md5(); }
  // md5_final does not promise a second call gives the digest again.
  static constexpr bool FINAL_REPEATS = false;
};
struct Sha1 : testutil::Sha1Hash {
  static const EVP_MD* md() { return EVP_sha1(); }
  static constexpr bool FINAL_REPEATS = true;
};
struct Sha256 : testutil::Sha256Hash {
  static const EVP_MD* md() { return EVP_sha256(); }
  static constexpr bool FINAL_REPEATS = true;
};

template <class Hash>
void check(const fuzz::HeapBytes& msg, const std::vector<std::size_t>& cuts, std::uint8_t junk) {
  const Bytes want = fuzz::evp_digest(Hash::md(), msg.data(), msg.bytes().size());
  typename Hash::State s;
  std::memset(&s, junk, sizeof s);  // init must not depend on what the memory held
  Hash::init(&s);
  fuzz::each_piece(msg.data(), msg.bytes().size(), cuts, [&](const std::uint8_t* p, std::size_t n) {
    // A piece of zero bytes is also passed as a negative length now and then.
    Hash::update(&s, p, n == 0 && (junk & 1) ? -1 : static_cast<std::int32_t>(n));
  });
  constexpr auto out_len = static_cast<std::size_t>(Hash::OUT);
  std::uint8_t out[out_len];
  Hash::final(&s, out);
  FUZZ_CHECK(Bytes(out, out + out_len) == want);
  if constexpr (Hash::FINAL_REPEATS) {
    Hash::final(&s, out);
    FUZZ_CHECK(Bytes(out, out + out_len) == want);
  }
  fuzz::HeapBytes one(out_len, 0);
  Hash::digest(msg.data(), msg.len(), one.data());
  FUZZ_CHECK(one.bytes() == want);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const auto offset = in.ConsumeIntegralInRange<std::size_t>(0, 3);
  const auto junk = in.ConsumeIntegral<std::uint8_t>();
  const std::vector<std::size_t> cuts = fuzz::piece_lengths(in, 8);
  const fuzz::HeapBytes msg(in.ConsumeRemainingBytes<std::uint8_t>(), offset);
  check<Md5>(msg, cuts, junk);
  check<Sha1>(msg, cuts, junk);
  check<Sha256>(msg, cuts, junk);
  return 0;
}
