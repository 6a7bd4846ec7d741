// A program that uses the toolkit the way another project would: through the
// public headers alone (all of them, so each must compile from the installed
// tree) and the cryptor_core library. It checks published answers and exits
// with 1 on the first mismatch. Built by both consumer projects here.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "base/byte_order.h"
#include "cryptor/cryptor.h"
#include "digest/crc32.h"
#include "digest/hmac.h"
#include "digest/md5.h"
#include "digest/sha1.h"
#include "digest/sha256.h"
#include "tea/tea.h"
#include "tea/tea_framed.h"

using namespace cryptor;  // the library's C++ API

namespace {

int failures = 0;

void expect_bytes(const char* what, const std::uint8_t* got, std::size_t len, const char* hex) {
  char text[129] = {};
  for (std::size_t i = 0; i < len && 2 * i + 1 < sizeof text; ++i) {
    std::snprintf(text + 2 * i, 3, "%02x", got[i]);
  }
  if (std::strcmp(text, hex) != 0) {
    std::printf("%s: got %s, expected %s\n", what, text, hex);
    ++failures;
  }
}

const std::uint8_t* bytes(const char* s) { return reinterpret_cast<const std::uint8_t*>(s); }
std::int32_t length(const char* s) { return static_cast<std::int32_t>(std::strlen(s)); }

}  // namespace

int main() {
  // RFC 1321, appendix A.5.
  std::uint8_t md5[16];
  md5_digest(bytes("message digest"), length("message digest"), md5);
  expect_bytes("MD5", md5, sizeof md5, "f96b697d7cb7938d525a2f31aaf161d0");

  // FIPS 180-4 example "abc".
  Sha256State sha;
  std::uint8_t sha256[32];
  sha256_init(&sha);
  sha256_update(&sha, bytes("abc"), 3);
  sha256_final(&sha, sha256);
  expect_bytes("SHA-256", sha256, sizeof sha256,
               "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

  // The CRC-32 check value.
  static Crc32Table table;
  crc32_build_table(&table);
  if (crc32_compute(bytes("123456789"), 9, &table) != 0xCBF43926u) {
    std::printf("CRC-32: wrong check value\n");
    ++failures;
  }

  // cryptor/testdata/xxtea_vectors.txt (from xxtea-node): a 17-byte key, so
  // the cipher key is its MD5, and 7 bytes of data, so one zero pads them.
  const std::uint8_t key[17] = {0x2f, 0xfa, 0xf3, 0xe5, 0x21, 0xc2, 0xf2, 0x07, 0xc8,
                                0x39, 0xf4, 0x58, 0x14, 0x20, 0x5e, 0x60, 0xeb};
  const std::uint8_t plain[7] = {0x75, 0xc4, 0xb5, 0x16, 0x52, 0x7b, 0xa7};
  std::uint8_t cipher[12];
  std::memset(cipher, 0xA5, sizeof cipher);
  const std::int32_t n = cryptor_encrypt(plain, 7, key, 17, cipher, sizeof cipher);
  if (n != 12) {
    std::printf("cryptor_encrypt returned %d, expected 12\n", n);
    ++failures;
  }
  expect_bytes("cryptor_encrypt", cipher, sizeof cipher, "4af23c952a1ddff4e4804a3e");

  // The TEA framed format draws its fill from the plaintext's address, so
  // only the round trip has a fixed answer.
  std::uint8_t framed[32];
  std::uint8_t back[32];
  const std::int32_t framed_len = tea_framed_encrypt(plain, 7, key, 16, framed);
  if (framed_len != 24 || tea_framed_decrypt(framed, framed_len, key, 16, back, sizeof back) != 7 ||
      std::memcmp(back, plain, 7) != 0) {
    std::printf("TEA framed round trip failed\n");
    ++failures;
  }

  if (failures == 0) std::printf("consumer: every answer matches\n");
  return failures == 0 ? 0 : 1;
}
