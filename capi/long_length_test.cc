// Lengths that do not fit 32 bits, in one call, against coreutils' digests,
// zlib and OpenSSL: 2^32 + 3 (which a 32-bit length reads as 3) and 2^31 + 5
// (negative as a signed 32-bit length). The bytes are an anonymous mapping,
// zero pages the kernel shares, so they cost address space and no memory.
// Built for 64-bit hosts only, outside the sanitizer, valgrind and emulated
// builds, where hashing 4 GiB would take minutes.
#include <sys/mman.h>

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "libcryptor.h"
#include "testutil/hex.h"

namespace {

using testutil::to_hex;

constexpr std::size_t GIB = std::size_t{1} << 30;

// A read-only view of len zero bytes, unmapped at the end.
class ZeroPages {
 public:
  explicit ZeroPages(std::size_t len) : len_(len) {
    void* p = mmap(nullptr, len, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    data_ = p == MAP_FAILED ? nullptr : static_cast<const std::uint8_t*>(p);
  }
  ~ZeroPages() {
    if (data_ != nullptr) munmap(const_cast<std::uint8_t*>(data_), len_);
  }
  ZeroPages(const ZeroPages&) = delete;
  ZeroPages& operator=(const ZeroPages&) = delete;
  const std::uint8_t* data() const { return data_; }

 private:
  std::size_t len_;
  const std::uint8_t* data_;
};

// The digests of 2^32 + 3 zero bytes, from coreutils' md5sum, sha1sum and
// sha256sum over `head -c 4294967299 /dev/zero`: read from the tools once,
// so that the test hashes the 4 GiB only once itself.
constexpr char MD5_OF_ZEROS[] = "4ca27e0aa2e7592739ca3de160d1c3a6";
constexpr char SHA1_OF_ZEROS[] = "c2a34e434ebc0e21d10d44c2c778b2dc631c16db";
constexpr char SHA256_OF_ZEROS[] =
    "930fa067940ff8d9f427e3a116b7598503c70ce7380d66ff65f8de33d558f7f3";

// One mapping of 2^32 + 3 zero bytes: SHA-1's one-shot over all of it, MD5
// and SHA-256 through one update of all of it and final, against coreutils'
// digests, and CRC-32 against zlib's crc32_z, which takes a size_t length;
// HMAC-SHA256 over its first 2^31 + 5 against OpenSSL. Each function takes
// its length through the same pieces, so these stand for the rest.
TEST(CapiLongLengths, AboveTwoAndFourGib) {
  const std::size_t len = 4 * GIB + 3;
  const ZeroPages zeros(len);
  if (zeros.data() == nullptr) GTEST_SKIP() << "no address space for 4 GiB";

  std::uint8_t got[CRYPTOR_SHA256_LEN];
  ASSERT_EQ(cryptor_sha1(zeros.data(), len, got), 0);
  EXPECT_EQ(to_hex({got, CRYPTOR_SHA1_LEN}), SHA1_OF_ZEROS);

  cryptor_md5_ctx md5;
  cryptor_md5_init(&md5);
  ASSERT_EQ(cryptor_md5_update(&md5, zeros.data(), len), 0);
  cryptor_md5_final(&md5, got);
  EXPECT_EQ(to_hex({got, CRYPTOR_MD5_LEN}), MD5_OF_ZEROS);

  cryptor_sha256_ctx sha256;
  cryptor_sha256_init(&sha256);
  ASSERT_EQ(cryptor_sha256_update(&sha256, zeros.data(), len), 0);
  cryptor_sha256_final(&sha256, got);
  EXPECT_EQ(to_hex(got), SHA256_OF_ZEROS);

  EXPECT_EQ(cryptor_crc32(zeros.data(), len),
            static_cast<std::uint32_t>(crc32_z(0, zeros.data(), len)));

  const std::size_t half = 2 * GIB + 5;
  const std::uint8_t key[20] = {0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b,
                                0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b};
  std::uint8_t want[EVP_MAX_MD_SIZE];
  unsigned want_len = 0;
  ASSERT_NE(HMAC(EVP_sha256(), key, sizeof key, zeros.data(), half, want, &want_len), nullptr);
  ASSERT_EQ(cryptor_hmac_sha256(zeros.data(), half, key, sizeof key, got), 0);
  EXPECT_EQ(to_hex(got), to_hex({want, want_len}));
}

}  // namespace
