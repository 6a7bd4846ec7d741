// MD5, SHA-1 and SHA-256 throughput at 16 B, 1 KiB and 64 KiB, aligned and at
// offset 1, with OpenSSL's EVP digests beside them in the same process when
// it is there. Run with OPENSSL_ia32cap masking SHA-NI and the vector units
// (as `make bench` does), the OpenSSL rows are its integer code.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>

#include "bench/bench.h"
#include "testutil/digests.h"

#ifdef CRYPTOR_BENCH_OPENSSL
#include <openssl/evp.h>
#endif

using namespace cryptor;  // the library's C++ API

namespace {

using testutil::bench_bytes;
using testutil::bench_sizes;

// One digest of the buffer through Hash::digest (for SHA-256, the three
// streaming steps).
template <class Hash>
struct Digest {
  std::uint8_t out[Hash::OUT];
  void operator()(const std::uint8_t* data, std::size_t len) {
    Hash::digest(data, static_cast<std::int32_t>(len), out);
    benchmark::DoNotOptimize(out);
  }
};
BENCHMARK(bench_bytes<Digest<testutil::Md5Hash>>)->Name("BM_Md5")->Apply(bench_sizes);
BENCHMARK(bench_bytes<Digest<testutil::Sha1Hash>>)->Name("BM_Sha1Digest")->Apply(bench_sizes);
BENCHMARK(bench_bytes<Digest<testutil::Sha256Hash>>)->Name("BM_Sha256")->Apply(bench_sizes);

#ifdef CRYPTOR_BENCH_OPENSSL
// The digest fetched once and one context reused, as a caller hashing many
// messages would hold them.
template <const EVP_MD* (*Md)()>
struct EvpDigest {
  EVP_MD* md = EVP_MD_fetch(nullptr, EVP_MD_get0_name(Md()), nullptr);
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  std::uint8_t out[EVP_MAX_MD_SIZE];
  EvpDigest() = default;
  EvpDigest(const EvpDigest&) = delete;
  EvpDigest& operator=(const EvpDigest&) = delete;
  ~EvpDigest() {
    EVP_MD_CTX_free(ctx);
    EVP_MD_free(md);
  }
  void operator()(const std::uint8_t* data, std::size_t len) {
    EVP_DigestInit_ex2(ctx, md, nullptr);
    EVP_DigestUpdate(ctx, data, len);
    EVP_DigestFinal_ex(ctx, out, nullptr);
    benchmark::DoNotOptimize(out);
  }
};
BENCHMARK(bench_bytes<EvpDigest<EVP_md5>>)->Name("BM_OpenSslMd5")->Apply(bench_sizes);
BENCHMARK(bench_bytes<EvpDigest<EVP_sha1>>)->Name("BM_OpenSslSha1")->Apply(bench_sizes);
BENCHMARK(bench_bytes<EvpDigest<EVP_sha256>>)->Name("BM_OpenSslSha256")->Apply(bench_sizes);
#endif

}  // namespace
