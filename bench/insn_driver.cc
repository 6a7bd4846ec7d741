// cryptor_insn_driver PRIMITIVE BYTES runs one primitive once over BYTES
// bytes (a multiple of 4, at most 128 KiB), so that instructions per byte on
// the target are the difference between two sizes counted under qemu,
// divided by the extra bytes: start-up and the fixed work cancel.
//
// The fixed work is the same at every size on purpose: the buffers are CAP
// bytes and filled alike, and a primitive that needs a ciphertext first (a
// decryption) prepares CAP bytes in total, its BYTES and a discarded rest.
//
// The lane primitives run XXTEA over BYTES / 1 KiB messages of 1 KiB, each
// under a key of its own: xxtea-lanes-* through the NEON lane kernels,
// max_lanes messages a call, their words taken as already interleaved (a
// multiple of 16 KiB); xxtea-loop-* through the one-message cipher, one call
// a message, as a caller without the lanes would run them.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "cryptor/cryptor.h"
#include "cryptor/xxtea_lanes.h"
#include "digest/cpu_features.h"
#include "digest/crc32.h"
#include "digest/md5.h"
#include "digest/sha1.h"
#include "digest/sha256.h"
#include "tea/tea_framed.h"
#include "testutil/published.h"

#ifdef CRYPTOR_BENCH_PEERS
#include <openssl/evp.h>
#include <zlib.h>
#endif
#ifdef CRYPTOR_BENCH_LIBDEFLATE
#include <libdeflate.h>
#endif

using namespace cryptor;  // the library's C++ API

namespace {

constexpr std::int32_t CAP = 128 * 1024;
constexpr std::uint8_t KEY[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

struct Buffers {
  std::vector<std::uint8_t> in, mid, out;  // input, prepared ciphertext, output
  std::vector<std::uint32_t> words;  // the published loops' words
  std::uint32_t key[4];  // KEY as native words, for them
  std::int32_t mid_len = 0;
};

// Encrypt is cryptor_encrypt or the framed TEA with a capacity: the
// preparation of the matching decryption.
template <class Encrypt>
void prepare(Buffers& b, std::int32_t n, Encrypt encrypt) {
  b.mid_len = encrypt(b.in.data(), n, b.mid.data());
  std::vector<std::uint8_t> rest(static_cast<std::size_t>(CAP) + 64);
  (void)encrypt(b.in.data(), CAP - n, rest.data());
}

std::int32_t frame(const std::uint8_t* in, std::int32_t n, std::uint8_t* out) {
  return cryptor_encrypt(in, n, KEY, 16, out, CAP + 8);
}

std::int32_t tea_frame(const std::uint8_t* in, std::int32_t n, std::uint8_t* out) {
  return tea_framed_encrypt(in, n, KEY, 16, out);
}

int published_words(std::int32_t n) { return n / 4 + 1; }

constexpr std::int32_t LANE_MESSAGE = 1024;

// The key of message i of the lane primitives.
void lane_key(std::int32_t i, std::uint8_t key[16]) {
  std::memcpy(key, KEY, 16);
  key[0] = static_cast<std::uint8_t>(key[0] ^ i);
  key[1] = static_cast<std::uint8_t>(key[1] ^ (i >> 8));
}

template <bool Decrypt>
void lanes(Buffers& b, std::int32_t n) {
  const LaneKernels k = xxtea_lanes_neon();
  if (k.width == 0 || (cpu_features() & CPU_NEON) == 0) {
    std::fprintf(stderr, "no NEON lane kernels on this CPU\n");
    std::exit(3);
  }
  std::vector<std::uint32_t> keys(4 * std::size_t{k.max_lanes});
  for (std::uint32_t j = 0; j < k.max_lanes; ++j) {
    std::uint8_t key[16];
    lane_key(static_cast<std::int32_t>(j), key);
    for (std::uint32_t i = 0; i < 4; ++i)
      std::memcpy(&keys[i * k.max_lanes + j], key + 4 * i, 4);
  }
  const std::uint32_t words = LANE_MESSAGE / 4;
  const std::size_t call = std::size_t{words} * k.max_lanes;
  for (std::size_t at = 0; at + call <= static_cast<std::size_t>(n) / 4; at += call)
    (Decrypt ? k.decrypt : k.encrypt)(b.words.data() + at, words, keys.data(), k.max_lanes);
}

template <bool Decrypt>
void loop(Buffers& b, std::int32_t n) {
  for (std::int32_t i = 0; i < n / LANE_MESSAGE; ++i) {
    std::uint8_t key[16];
    lane_key(i, key);
    const std::uint8_t* in = b.in.data() + i * LANE_MESSAGE;
    std::uint8_t* out = b.out.data() + i * LANE_MESSAGE;
    if (Decrypt) {
      (void)xxtea_decrypt_buffer(in, LANE_MESSAGE, key, 16, out, LANE_MESSAGE);
    } else {
      (void)xxtea_encrypt_buffer(in, LANE_MESSAGE, key, 16, out, LANE_MESSAGE);
    }
  }
}

#ifdef CRYPTOR_BENCH_PEERS
template <const EVP_MD* (*Md)()>
void openssl_digest(Buffers& b, std::int32_t n) {
  EVP_Digest(b.in.data(), static_cast<std::size_t>(n), b.out.data(), nullptr, Md(), nullptr);
}
#endif

struct Primitive {
  const char* name;
  void (*prep)(Buffers&, std::int32_t);  // null: nothing to prepare
  void (*run)(Buffers&, std::int32_t);
};

const Primitive PRIMITIVES[] = {
    {"xxtea-encrypt", nullptr,
     [](Buffers& b, std::int32_t n) { (void)frame(b.in.data(), n, b.out.data()); }},
    {"xxtea-decrypt", [](Buffers& b, std::int32_t n) { prepare(b, n, frame); },
     [](Buffers& b, std::int32_t) {
       (void)cryptor_decrypt(b.mid.data(), b.mid_len, KEY, 16, b.out.data(), CAP + 8);
     }},
    {"tea-framed-encrypt", nullptr,
     [](Buffers& b, std::int32_t n) { (void)tea_frame(b.in.data(), n, b.out.data()); }},
    {"tea-framed-decrypt", [](Buffers& b, std::int32_t n) { prepare(b, n, tea_frame); },
     [](Buffers& b, std::int32_t) {
       (void)tea_framed_decrypt(b.mid.data(), b.mid_len, KEY, 16, b.out.data(), CAP + 8);
     }},
    {"md5", nullptr, [](Buffers& b, std::int32_t n) { md5_digest(b.in.data(), n, b.out.data()); }},
    {"sha1", nullptr,
     [](Buffers& b, std::int32_t n) { sha1_digest(b.in.data(), n, b.out.data()); }},
    {"sha256", nullptr,
     [](Buffers& b, std::int32_t n) {
       Sha256State s;
       sha256_init(&s);
       sha256_update(&s, b.in.data(), n);
       sha256_final(&s, b.out.data());
     }},
    {"crc32", nullptr,
     [](Buffers& b, std::int32_t n) {
       Crc32Table table;
       crc32_build_table(&table);
       const std::uint32_t crc = crc32_compute(b.in.data(), n, &table);
       std::memcpy(b.out.data(), &crc, 4);
     }},
    {"published-xxtea-encrypt", nullptr,
     [](Buffers& b, std::int32_t n) {
       testutil::published_btea(b.words.data(), published_words(n), b.key);
     }},
    {"published-xxtea-decrypt",
     [](Buffers& b, std::int32_t n) {
       testutil::published_btea(b.words.data(), published_words(n), b.key);
       testutil::published_btea(b.words.data() + published_words(n), published_words(CAP - n),
                                b.key);
     },
     [](Buffers& b, std::int32_t n) {
       testutil::published_btea(b.words.data(), -published_words(n), b.key);
     }},
    {"xxtea-lanes-encrypt", nullptr, lanes<false>},
    {"xxtea-lanes-decrypt", nullptr, lanes<true>},
    {"xxtea-loop-encrypt", nullptr, loop<false>},
    {"xxtea-loop-decrypt", nullptr, loop<true>},
#ifdef CRYPTOR_BENCH_PEERS
    {"openssl-md5", nullptr, openssl_digest<EVP_md5>},
    {"openssl-sha1", nullptr, openssl_digest<EVP_sha1>},
    {"openssl-sha256", nullptr, openssl_digest<EVP_sha256>},
    {"zlib-crc32", nullptr,
     [](Buffers& b, std::int32_t n) {
       const auto crc = static_cast<std::uint32_t>(crc32(0L, b.in.data(), static_cast<uInt>(n)));
       std::memcpy(b.out.data(), &crc, 4);
     }},
#endif
#ifdef CRYPTOR_BENCH_LIBDEFLATE
    {"libdeflate-crc32", nullptr,
     [](Buffers& b, std::int32_t n) {
       const std::uint32_t crc = libdeflate_crc32(0, b.in.data(), static_cast<std::size_t>(n));
       std::memcpy(b.out.data(), &crc, 4);
     }},
#endif
};

}  // namespace

int main(int argc, char** argv) {
  const Primitive* p = nullptr;
  for (const Primitive& q : PRIMITIVES)
    if (argc == 3 && std::strcmp(argv[1], q.name) == 0) p = &q;
  const long n = argc == 3 ? std::strtol(argv[2], nullptr, 10) : -1;
  if (p == nullptr || n < 0 || n > CAP || n % 4 != 0) {
    std::fprintf(stderr, "usage: %s PRIMITIVE BYTES (a multiple of 4, at most %d); primitives:\n",
                 argv[0], CAP);
    for (const Primitive& q : PRIMITIVES)
      std::fprintf(stderr, "  %s\n", q.name);
    return 2;
  }
  const auto len = static_cast<std::int32_t>(n);
  Buffers b;
  b.in.resize(static_cast<std::size_t>(CAP) + 64);
  for (std::size_t i = 0; i < b.in.size(); ++i)
    b.in[i] = static_cast<std::uint8_t>(i * 7 + 3);
  b.mid.resize(b.in.size());
  b.out.resize(b.in.size());
  b.words.resize(2 * static_cast<std::size_t>(published_words(CAP)));
  std::memcpy(b.words.data(), b.in.data(), static_cast<std::size_t>(CAP));
  std::memcpy(b.key, KEY, sizeof b.key);
  if (p->prep != nullptr) p->prep(b, len);
  p->run(b, len);
  std::printf("%s %ld: %02x\n", p->name, n, b.out[0] ^ static_cast<std::uint8_t>(b.words[0]));
  return 0;
}
