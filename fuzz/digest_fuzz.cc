// MD5, SHA-1 and SHA-256 over arbitrary data cut into updates at points the
// input chooses, at offsets 0 to 3: the streamed digest must equal the
// one-shot digest (MD5, SHA-1) and OpenSSL's, and a second final the first.
#include <openssl/evp.h>

#include <cstdint>

#include "digest/md5.h"
#include "digest/sha1.h"
#include "digest/sha256.h"
#include "fuzz/fuzz_util.h"

namespace {

using fuzz::Bytes;

struct Md5 {
  using State = Md5State;
  static constexpr std::size_t OUT = MD5_DIGEST_LEN;
  static const EVP_MD* md() { return EVP_md5(); }
  static void init(State* s) { md5_init(s); }
  static void update(State* s, const std::uint8_t* p, std::int32_t n) { md5_update(s, p, n); }
  static void final(State* s, std::uint8_t* out) { md5_final(s, out); }
  static constexpr bool HAS_ONE_SHOT = true;
  static void one_shot(const std::uint8_t* p, std::int32_t n, std::uint8_t* out) {
    md5_digest(p, n, out);
  }
  // md5_final does not promise a second call gives the digest again.
  static constexpr bool FINAL_REPEATS = false;
};

struct Sha1 {
  using State = Sha1State;
  static constexpr std::size_t OUT = SHA1_DIGEST_LEN;
  static const EVP_MD* md() { return EVP_sha1(); }
  static void init(State* s) { sha1_init(s); }
  static void update(State* s, const std::uint8_t* p, std::int32_t n) { sha1_update(s, p, n); }
  static void final(State* s, std::uint8_t* out) { sha1_final(s, out); }
  static constexpr bool HAS_ONE_SHOT = true;
  static void one_shot(const std::uint8_t* p, std::int32_t n, std::uint8_t* out) {
    sha1_digest(p, n, out);
  }
  static constexpr bool FINAL_REPEATS = true;
};

struct Sha256 {
  using State = Sha256State;
  static constexpr std::size_t OUT = SHA256_DIGEST_LEN;
  static const EVP_MD* md() { return EVP_sha256(); }
  static void init(State* s) { sha256_init(s); }
  static void update(State* s, const std::uint8_t* p, std::int32_t n) { sha256_update(s, p, n); }
  static void final(State* s, std::uint8_t* out) { sha256_final(s, out); }
  static constexpr bool HAS_ONE_SHOT = false;
  static void one_shot(const std::uint8_t*, std::int32_t, std::uint8_t*) {}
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
  std::uint8_t out[Hash::OUT];
  Hash::final(&s, out);
  FUZZ_CHECK(Bytes(out, out + Hash::OUT) == want);
  if constexpr (Hash::FINAL_REPEATS) {
    Hash::final(&s, out);
    FUZZ_CHECK(Bytes(out, out + Hash::OUT) == want);
  }
  if constexpr (Hash::HAS_ONE_SHOT) {
    fuzz::HeapBytes one(Hash::OUT, 0);
    Hash::one_shot(msg.data(), msg.len(), one.data());
    FUZZ_CHECK(one.bytes() == want);
  }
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
