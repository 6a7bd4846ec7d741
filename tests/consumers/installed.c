/* A short C99 program over <libcryptor.h> for the checks of an installed C
 * API (the C-only install, the Debian packages): it must compile with the
 * flags pkg-config gives, find the library at run time by the means the
 * install provides, and get published answers from it (FIPS 180-4, the
 * CRC-32 check value, an XXTEA vector of xxtea-node 1.1.5). It prints one
 * line per mismatch and exits with 1 after any. */
#include <libcryptor.h>

#include <stdio.h>
#include <string.h>

static int failures = 0;

static void expect(const char* what, int ok) {
  if (!ok) {
    printf("%s: wrong\n", what);
    ++failures;
  }
}

int main(void) {
  /* FIPS 180-4, SHA-256 example "abc" */
  static const uint8_t abc_sha256[32] = {0xba, 0x78, 0x16, 0xbf, 0x8f, 0x01, 0xcf, 0xea,
                                         0x41, 0x41, 0x40, 0xde, 0x5d, 0xae, 0x22, 0x23,
                                         0xb0, 0x03, 0x61, 0xa3, 0x96, 0x17, 0x7a, 0x9c,
                                         0xb4, 0x10, 0xff, 0x61, 0xf2, 0x00, 0x15, 0xad};
  /* xxtea-node 1.1.5: a 17-byte key (its MD5 is the cipher key), 7 bytes of
   * data padded with one zero, then the 4-byte length trailer */
  static const uint8_t key[17] = {0x2f, 0xfa, 0xf3, 0xe5, 0x21, 0xc2, 0xf2, 0x07, 0xc8,
                                  0x39, 0xf4, 0x58, 0x14, 0x20, 0x5e, 0x60, 0xeb};
  static const uint8_t plain[7] = {0x75, 0xc4, 0xb5, 0x16, 0x52, 0x7b, 0xa7};
  static const uint8_t expected[12] = {0x4a, 0xf2, 0x3c, 0x95, 0x2a, 0x1d,
                                       0xdf, 0xf4, 0xe4, 0x80, 0x4a, 0x3e};
  uint8_t digest[CRYPTOR_SHA256_LEN];
  uint8_t cipher[12];
  uint8_t back[12];

  expect("cryptor_version", strcmp(cryptor_version(), CRYPTOR_VERSION_STRING) == 0);
  expect("cryptor_sha256", cryptor_sha256((const uint8_t*)"abc", 3, digest) == 0 &&
                               memcmp(digest, abc_sha256, sizeof digest) == 0);
  expect("cryptor_crc32", cryptor_crc32((const uint8_t*)"123456789", 9) == 0xCBF43926u);
  expect("cryptor_encrypt",
         cryptor_encrypt(plain, sizeof plain, key, sizeof key, cipher, sizeof cipher) == 12 &&
             memcmp(cipher, expected, sizeof cipher) == 0);
  expect("cryptor_decrypt",
         cryptor_decrypt(cipher, sizeof cipher, key, sizeof key, back, sizeof back) == 7 &&
             memcmp(back, plain, sizeof plain) == 0);
  cipher[0] ^= 1;
  expect("cryptor_decrypt, damaged", cryptor_decrypt(cipher, sizeof cipher, key, sizeof key, back,
                                                     sizeof back) == CRYPTOR_E_FRAME);
  if (failures == 0) printf("libcryptor %s ok\n", cryptor_version());
  return failures == 0 ? 0 : 1;
}
