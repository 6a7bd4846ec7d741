// MD5, SHA-1 and SHA-256 throughput at 16 B, 1 KiB and 64 KiB, aligned and at
// offset 1, with OpenSSL's one-call digests beside them for scale when it is
// there.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>

#include "testutil/bench.h"
#include "testutil/digests.h"

#ifdef CRYPTOR_BENCH_OPENSSL
#define OPENSSL_SUPPRESS_DEPRECATED  // MD5 is deprecated in OpenSSL 3
#include <openssl/evp.h>
#include <openssl/md5.h>
#include <openssl/sha.h>
#endif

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
template <unsigned char* (*Fn)(const unsigned char*, std::size_t, unsigned char*)>
struct OpenSslDigest {
  std::uint8_t out[EVP_MAX_MD_SIZE];
  void operator()(const std::uint8_t* data, std::size_t len) {
    Fn(data, len, out);
    benchmark::DoNotOptimize(out);
  }
};
BENCHMARK(bench_bytes<OpenSslDigest<MD5>>)->Name("BM_OpenSslMd5")->Apply(bench_sizes);
BENCHMARK(bench_bytes<OpenSslDigest<SHA1>>)->Name("BM_OpenSslSha1")->Apply(bench_sizes);
BENCHMARK(bench_bytes<OpenSslDigest<SHA256>>)->Name("BM_OpenSslSha256")->Apply(bench_sizes);
#endif

}  // namespace
