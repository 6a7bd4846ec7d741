// Helpers shared by the fuzz targets: a check that aborts with its condition,
// exact-size heap buffers (so ASan sees the first byte read or written past
// them) at any offset, keys as callers pass them and the cryptor key they
// make, OpenSSL's digest, and the cutting of a message into updates. The
// second readings of the cipher formats are testutil/reference.h.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>
#include <openssl/evp.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "testutil/reference.h"

namespace fuzz {

using Bytes = std::vector<std::uint8_t>;

[[noreturn]] inline void fail(const char* what, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, what);
  std::abort();
}

}  // namespace fuzz

// FUZZ_CHECK aborts, so libFuzzer keeps the input as a crash, when cond is
// false.
#define FUZZ_CHECK(cond) ((cond) ? (void)0 : ::fuzz::fail(#cond, __FILE__, __LINE__))

namespace fuzz {

// HeapBytes is a heap block whose usable part is exactly len bytes starting
// offset bytes into the allocation; the allocation ends where the bytes end,
// so a read or write one past them is a heap overflow. len 0 still gives a
// valid, non-null pointer.
class HeapBytes {
 public:
  HeapBytes(std::size_t len, std::size_t offset)
      : block_(new std::uint8_t[offset + len]), offset_(offset), len_(len) {}
  HeapBytes(const Bytes& bytes, std::size_t offset) : HeapBytes(bytes.size(), offset) {
    if (!bytes.empty()) std::memcpy(data(), bytes.data(), bytes.size());
  }
  std::uint8_t* data() const { return block_.get() + offset_; }
  std::int32_t len() const { return static_cast<std::int32_t>(len_); }
  Bytes bytes() const { return Bytes(data(), data() + len_); }
  void fill(std::uint8_t value) { std::memset(data(), value, len_); }

 private:
  std::unique_ptr<std::uint8_t[]> block_;
  std::size_t offset_;
  std::size_t len_;
};

inline std::int32_t len32(const Bytes& b) { return static_cast<std::int32_t>(b.size()); }

// A key as a caller may pass it: bytes, a null pointer, or bytes with a
// negative length. empty() says whether the key rules make it the empty key.
struct FuzzKey {
  Bytes bytes;
  bool null = false;
  bool negative_len = false;
  const std::uint8_t* ptr() const { return null ? nullptr : bytes.data(); }
  std::int32_t len() const { return negative_len ? -1 - len32(bytes) : len32(bytes); }
  bool empty() const { return null || negative_len || bytes.empty(); }
};

// take_key reads a key of 0 to max_len bytes from the input; one input in
// eight passes it as a null pointer, one in eight with a negative length.
inline FuzzKey take_key(FuzzedDataProvider& in, std::size_t max_len) {
  FuzzKey key;
  const auto kind = in.ConsumeIntegralInRange<unsigned>(0, 7);
  key.null = kind == 0;
  key.negative_len = kind == 1;
  key.bytes = in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange<std::size_t>(0, max_len));
  // A null key keeps no bytes, so its pointer is never read.
  if (key.null) key.bytes.clear();
  return key;
}

// evp_digest is OpenSSL's one-shot digest of bytes under md.
inline Bytes evp_digest(const EVP_MD* md, const std::uint8_t* data, std::size_t len) {
  std::uint8_t out[EVP_MAX_MD_SIZE];
  unsigned out_len = 0;
  FUZZ_CHECK(EVP_Digest(data, len, out, &out_len, md, nullptr) == 1);
  return Bytes(out, out + out_len);
}

// cryptor_key is the cryptor's cipher key of key, as the README gives it: the
// key bytes zero-padded when 1 to 16 long, their MD5 digest (OpenSSL's) when
// longer, all zeros when empty.
inline testutil::ref::XxteaKey cryptor_key(const FuzzKey& key) {
  std::uint8_t bytes[16] = {};
  if (!key.empty()) {
    if (key.bytes.size() > 16) {
      const Bytes md5 = evp_digest(EVP_md5(), key.bytes.data(), key.bytes.size());
      std::memcpy(bytes, md5.data(), 16);
    } else {
      std::memcpy(bytes, key.bytes.data(), key.bytes.size());
    }
  }
  return testutil::ref::xxtea_key(bytes);
}

// piece_lengths reads up to max_cuts lengths of 0 to 255 bytes, the points
// at which a message is cut into updates; the message (taken after them)
// may be shorter or longer than their sum, and each_piece walks it so.
inline std::vector<std::size_t> piece_lengths(FuzzedDataProvider& in, unsigned max_cuts) {
  std::vector<std::size_t> cuts(in.ConsumeIntegralInRange<unsigned>(0, max_cuts));
  for (auto& n : cuts)
    n = in.ConsumeIntegral<std::uint8_t>();
  return cuts;
}

// each_piece calls f(data, n) for consecutive pieces of the len bytes at
// data: the lengths in cuts (cut short at the end of the message), then one
// piece with what is left, which may be empty.
template <class F>
void each_piece(const std::uint8_t* data, std::size_t len, const std::vector<std::size_t>& cuts,
                F f) {
  std::size_t at = 0;
  for (std::size_t n : cuts) {
    const std::size_t run = n < len - at ? n : len - at;
    f(data + at, run);
    at += run;
  }
  f(data + at, len - at);
}

}  // namespace fuzz
