// HMAC throughput at 16 B, 1 KiB and 64 KiB, aligned and at offset 1, under a
// 32-byte key, with OpenSSL's HMAC (through EVP_MAC) beside it in the same
// process when it is there.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>

#include "digest/hmac.h"
#include "bench/bench.h"

#ifdef CRYPTOR_BENCH_OPENSSL
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#endif

using namespace cryptor;  // the library's C++ API

namespace {

using testutil::bench_bytes;
using testutil::bench_sizes;

constexpr std::uint8_t KEY[32] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16,
                                  17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};

template <void (*Mac)(const std::uint8_t*, std::int32_t, const std::uint8_t*, std::int32_t,
                      std::uint8_t*)>
struct Hmac {
  std::uint8_t out[32];
  void operator()(const std::uint8_t* data, std::size_t len) {
    Mac(data, static_cast<std::int32_t>(len), KEY, sizeof KEY, out);
    benchmark::DoNotOptimize(out);
  }
};
BENCHMARK(bench_bytes<Hmac<hmac_md5>>)->Name("BM_HmacMd5")->Apply(bench_sizes);
BENCHMARK(bench_bytes<Hmac<hmac_sha1>>)->Name("BM_HmacSha1")->Apply(bench_sizes);
BENCHMARK(bench_bytes<Hmac<hmac_sha256>>)->Name("BM_HmacSha256")->Apply(bench_sizes);

#ifdef CRYPTOR_BENCH_OPENSSL
// The MAC fetched and its digest set once; each message is keyed again, as
// hmac_* are.
template <const EVP_MD* (*Md)()>
struct EvpHmac {
  EVP_MAC* mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
  EVP_MAC_CTX* ctx = EVP_MAC_CTX_new(mac);
  std::uint8_t out[EVP_MAX_MD_SIZE];
  EvpHmac() {
    // OSSL_PARAM takes a mutable string but only reads it.
    char* name = const_cast<char*>(EVP_MD_get0_name(Md()));
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, name, 0),
                                 OSSL_PARAM_END};
    EVP_MAC_CTX_set_params(ctx, params);
  }
  EvpHmac(const EvpHmac&) = delete;
  EvpHmac& operator=(const EvpHmac&) = delete;
  ~EvpHmac() {
    EVP_MAC_CTX_free(ctx);
    EVP_MAC_free(mac);
  }
  void operator()(const std::uint8_t* data, std::size_t len) {
    std::size_t out_len = 0;
    EVP_MAC_init(ctx, KEY, sizeof KEY, nullptr);
    EVP_MAC_update(ctx, data, len);
    EVP_MAC_final(ctx, out, &out_len, sizeof out);
    benchmark::DoNotOptimize(out);
  }
};
BENCHMARK(bench_bytes<EvpHmac<EVP_md5>>)->Name("BM_OpenSslHmacMd5")->Apply(bench_sizes);
BENCHMARK(bench_bytes<EvpHmac<EVP_sha1>>)->Name("BM_OpenSslHmacSha1")->Apply(bench_sizes);
BENCHMARK(bench_bytes<EvpHmac<EVP_sha256>>)->Name("BM_OpenSslHmacSha256")->Apply(bench_sizes);
#endif

}  // namespace
