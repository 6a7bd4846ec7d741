/* A program that uses the C API the way another project would, through
 * <libcryptor.h> alone: every function once, against published answers (RFC
 * 1321, FIPS 180-4, RFC 2202 and 4231, the CRC-32 check value, an XXTEA
 * vector of xxtea-node 1.1.5) or a round trip where the format has no fixed
 * answer. It exits with 1 after the first mismatch it reports.
 *
 * The same source is valid C99 and C++ from C++98 on: it is built as pedantic
 * C99, and through consumer_c_as_cxx.cc as C++98 and C++20, each against the
 * shared library and the archive, so that the header compiles without a
 * warning in all three. */
#include <libcryptor.h>

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

/* Every context type is 8-byte aligned, on every ABI (a uint64_t alone is
 * 4-byte aligned on 32-bit x86), and of the size the header states: checked
 * when this file compiles, in C99 terms (a struct puts its second member at
 * the member's alignment; an array of negative size does not compile). */
#define CONSUMER_CHECK_CONTEXT(T, size)                                                      \
  struct consumer_align_##T {                                                                \
    char c;                                                                                  \
    T t;                                                                                     \
  };                                                                                         \
  typedef char                                                                               \
      consumer_##T##_is_8_aligned[offsetof(struct consumer_align_##T, t) % 8 == 0 ? 1 : -1]; \
  typedef char consumer_##T##_has_its_size[sizeof(T) == (size) ? 1 : -1]
CONSUMER_CHECK_CONTEXT(cryptor_md5_ctx, 160);
CONSUMER_CHECK_CONTEXT(cryptor_sha1_ctx, 112);
CONSUMER_CHECK_CONTEXT(cryptor_sha256_ctx, 128);
CONSUMER_CHECK_CONTEXT(cryptor_hmac_md5_ctx, 320);
CONSUMER_CHECK_CONTEXT(cryptor_hmac_sha1_ctx, 224);
CONSUMER_CHECK_CONTEXT(cryptor_hmac_sha256_ctx, 256);
CONSUMER_CHECK_CONTEXT(cryptor_tea_key, 16);

static int failures = 0;

static const uint8_t* bytes(const char* s) { return (const uint8_t*)s; }
static size_t length(const char* s) { return strlen(s); }

static void expect_bytes(const char* what, const uint8_t* got, size_t len, const char* hex) {
  char text[129];
  size_t i;
  text[0] = '\0';
  for (i = 0; i < len && 2 * i + 2 < sizeof text; ++i) {
    sprintf(text + 2 * i, "%02x", got[i]);
  }
  if (strcmp(text, hex) != 0) {
    printf("%s: got %s, expected %s\n", what, text, hex);
    ++failures;
  }
}

static void expect_int(const char* what, long got, long expected) {
  if (got != expected) {
    printf("%s: got %ld, expected %ld\n", what, got, expected);
    ++failures;
  }
}

/* The digests and MACs of "abc" and of RFC 2202 / 4231 test case 2, through
 * the one-shot form and through init, two updates and final. */
static void check_digests(void) {
  static const char jefe[] = "Jefe";
  static const char msg[] = "what do ya want for nothing?";
  uint8_t out[32];
  cryptor_md5_ctx md5;
  cryptor_sha1_ctx sha1;
  cryptor_sha256_ctx sha256;
  cryptor_hmac_md5_ctx hmac_md5;
  cryptor_hmac_sha1_ctx hmac_sha1;
  cryptor_hmac_sha256_ctx hmac_sha256;

  cryptor_md5(bytes("abc"), 3, out);
  expect_bytes("cryptor_md5", out, CRYPTOR_MD5_LEN, "900150983cd24fb0d6963f7d28e17f72");
  cryptor_md5_init(&md5);
  cryptor_md5_update(&md5, bytes("a"), 1);
  cryptor_md5_update(&md5, bytes("bc"), 2);
  cryptor_md5_final(&md5, out);
  expect_bytes("cryptor_md5_final", out, CRYPTOR_MD5_LEN, "900150983cd24fb0d6963f7d28e17f72");

  cryptor_sha1(bytes("abc"), 3, out);
  expect_bytes("cryptor_sha1", out, CRYPTOR_SHA1_LEN, "a9993e364706816aba3e25717850c26c9cd0d89d");
  cryptor_sha1_init(&sha1);
  cryptor_sha1_update(&sha1, bytes("ab"), 2);
  cryptor_sha1_update(&sha1, bytes("c"), 1);
  cryptor_sha1_final(&sha1, out);
  expect_bytes("cryptor_sha1_final", out, CRYPTOR_SHA1_LEN,
               "a9993e364706816aba3e25717850c26c9cd0d89d");

  cryptor_sha256(bytes("abc"), 3, out);
  expect_bytes("cryptor_sha256", out, CRYPTOR_SHA256_LEN,
               "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  cryptor_sha256_init(&sha256);
  cryptor_sha256_update(&sha256, bytes("a"), 1);
  cryptor_sha256_update(&sha256, bytes("bc"), 2);
  cryptor_sha256_final(&sha256, out);
  expect_bytes("cryptor_sha256_final", out, CRYPTOR_SHA256_LEN,
               "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

  cryptor_hmac_md5(bytes(msg), length(msg), bytes(jefe), 4, out);
  expect_bytes("cryptor_hmac_md5", out, CRYPTOR_MD5_LEN, "750c783e6ab0b503eaa86e310a5db738");
  cryptor_hmac_md5_init(&hmac_md5, bytes(jefe), 4);
  cryptor_hmac_md5_update(&hmac_md5, bytes(msg), 10);
  cryptor_hmac_md5_update(&hmac_md5, bytes(msg) + 10, length(msg) - 10);
  cryptor_hmac_md5_final(&hmac_md5, out);
  expect_bytes("cryptor_hmac_md5_final", out, CRYPTOR_MD5_LEN, "750c783e6ab0b503eaa86e310a5db738");

  cryptor_hmac_sha1(bytes(msg), length(msg), bytes(jefe), 4, out);
  expect_bytes("cryptor_hmac_sha1", out, CRYPTOR_SHA1_LEN,
               "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79");
  cryptor_hmac_sha1_init(&hmac_sha1, bytes(jefe), 4);
  cryptor_hmac_sha1_update(&hmac_sha1, bytes(msg), 3);
  cryptor_hmac_sha1_update(&hmac_sha1, bytes(msg) + 3, length(msg) - 3);
  cryptor_hmac_sha1_final(&hmac_sha1, out);
  expect_bytes("cryptor_hmac_sha1_final", out, CRYPTOR_SHA1_LEN,
               "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79");

  cryptor_hmac_sha256(bytes(msg), length(msg), bytes(jefe), 4, out);
  expect_bytes("cryptor_hmac_sha256", out, CRYPTOR_SHA256_LEN,
               "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
  cryptor_hmac_sha256_init(&hmac_sha256, bytes(jefe), 4);
  cryptor_hmac_sha256_update(&hmac_sha256, bytes(msg), 27);
  cryptor_hmac_sha256_update(&hmac_sha256, bytes(msg) + 27, length(msg) - 27);
  cryptor_hmac_sha256_final(&hmac_sha256, out);
  expect_bytes("cryptor_hmac_sha256_final", out, CRYPTOR_SHA256_LEN,
               "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");

  expect_int("cryptor_crc32", (long)cryptor_crc32(bytes("123456789"), 9), (long)0xCBF43926u);
  expect_int("cryptor_crc32_update",
             (long)cryptor_crc32_update(cryptor_crc32(bytes("1234"), 4), bytes("56789"), 5),
             (long)0xCBF43926u);
}

/* The cryptor format: an xxtea-node vector (a 17-byte key, whose MD5 is the
 * cipher key; 7 bytes of data, padded with one zero), decrypted back by both
 * decrypts; the password of that key is its MD5; the default key (a null
 * key) round-trips; refusals carry their own codes, which
 * cryptor_strerror names. */
static void check_cryptor(void) {
  static const uint8_t key[17] = {0x2f, 0xfa, 0xf3, 0xe5, 0x21, 0xc2, 0xf2, 0x07, 0xc8,
                                  0x39, 0xf4, 0x58, 0x14, 0x20, 0x5e, 0x60, 0xeb};
  static const uint8_t plain[7] = {0x75, 0xc4, 0xb5, 0x16, 0x52, 0x7b, 0xa7};
  uint8_t cipher[12];
  uint8_t back[12];
  uint8_t password[CRYPTOR_PASSWORD_MAX];
  uint8_t digest[CRYPTOR_MD5_LEN];

  expect_int("cryptor_encrypted_size", (long)cryptor_encrypted_size(7), 12);
  expect_int("cryptor_encrypt", (long)cryptor_encrypt(plain, 7, key, 17, cipher, sizeof cipher),
             12);
  expect_bytes("cryptor_encrypt", cipher, 12, "4af23c952a1ddff4e4804a3e");
  memset(back, 0xA5, sizeof back);
  expect_int("cryptor_decrypt", (long)cryptor_decrypt(cipher, 12, key, 17, back, sizeof back), 7);
  expect_bytes("cryptor_decrypt", back, 12, "75c4b516527ba70000000000");
  memset(back, 0xA5, sizeof back);
  expect_int("cryptor_decrypt_lenient",
             (long)cryptor_decrypt_lenient(cipher, 12, key, 17, back, sizeof back), 7);
  expect_bytes("cryptor_decrypt_lenient", back, 7, "75c4b516527ba7");
  expect_int("cryptor_decrypt, short out", (long)cryptor_decrypt(cipher, 12, key, 17, back, 11),
             CRYPTOR_E_SPACE);
  expect_int("cryptor_decrypt, no frame has 10 bytes",
             (long)cryptor_decrypt(cipher, 10, key, 17, back, sizeof back), CRYPTOR_E_LENGTH);
  expect_int("cryptor_decrypt, null in",
             (long)cryptor_decrypt(NULL, 12, key, 17, back, sizeof back), CRYPTOR_E_ARG);
  cipher[0] ^= 1;
  expect_int("cryptor_decrypt, damaged",
             (long)cryptor_decrypt(cipher, 12, key, 17, back, sizeof back), CRYPTOR_E_FRAME);
  if (strcmp(cryptor_strerror(CRYPTOR_E_FRAME), cryptor_strerror(CRYPTOR_E_ARG)) == 0 ||
      strcmp(cryptor_strerror(CRYPTOR_E_FRAME), "unknown error") == 0) {
    printf("cryptor_strerror: no name of its own for CRYPTOR_E_FRAME\n");
    ++failures;
  }

  expect_int("cryptor_make_password", (long)cryptor_make_password(key, 17, password), 16);
  cryptor_md5(key, 17, digest);
  if (memcmp(password, digest, 16) != 0) {
    printf("cryptor_make_password: not the MD5 of the 17-byte key\n");
    ++failures;
  }

  expect_int("cryptor_encrypt, default key",
             (long)cryptor_encrypt(plain, 7, NULL, 0, cipher, sizeof cipher), 12);
  expect_int("cryptor_decrypt, default key",
             (long)cryptor_decrypt(cipher, 12, NULL, 0, back, sizeof back), 7);
  expect_bytes("cryptor_decrypt, default key", back, 7, "75c4b516527ba7");
}

/* TEA: a block and the framed format have no fixed answer here (the fill is
 * drawn from the system's random source): round trips, the sizes, and the
 * distinct result of a zero tail that does not check. */
static void check_tea(void) {
  static const uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  static const uint8_t block[CRYPTOR_TEA_BLOCK_LEN] = {'l', 'i', 'b', 'c', 'r', 'y', 'p', 't'};
  uint8_t sealed[CRYPTOR_TEA_BLOCK_LEN];
  uint8_t framed[24];
  uint8_t back[24];
  cryptor_tea_key words;

  expect_int("cryptor_tea_load_key", cryptor_tea_load_key(key, 16, &words), 0);
  cryptor_tea_encrypt_block(block, &words, sealed);
  if (memcmp(sealed, block, sizeof block) == 0) {
    printf("cryptor_tea_encrypt_block left the block as it was\n");
    ++failures;
  }
  cryptor_tea_decrypt_block(sealed, &words, sealed);
  expect_bytes("cryptor_tea_decrypt_block", sealed, 8, "6c69626372797074");

  expect_int("cryptor_tea_framed_size", (long)cryptor_tea_framed_size(7), 24);
  expect_int("cryptor_tea_framed_encrypt",
             (long)cryptor_tea_framed_encrypt(block, 7, key, 16, framed, sizeof framed), 24);
  expect_int("cryptor_tea_framed_decrypt",
             (long)cryptor_tea_framed_decrypt(framed, 24, key, 16, back, sizeof back), 7);
  expect_bytes("cryptor_tea_framed_decrypt", back, 7, "6c696263727970");
  framed[23] ^= 0x80;
  expect_int("cryptor_tea_framed_decrypt, damaged tail",
             (long)cryptor_tea_framed_decrypt(framed, 24, key, 16, back, sizeof back),
             CRYPTOR_E_TAIL);
}

int main(void) {
  const char* version = cryptor_version();
  char spelled[32];
  sprintf(spelled, "%d.%d.%d", CRYPTOR_VERSION_MAJOR, CRYPTOR_VERSION_MINOR, CRYPTOR_VERSION_PATCH);
  if (strcmp(spelled, CRYPTOR_VERSION_STRING) != 0 ||
      strcmp(version, CRYPTOR_VERSION_STRING) != 0) {
    printf("versions: header %s (%s), library %s\n", CRYPTOR_VERSION_STRING, spelled, version);
    ++failures;
  }
#ifdef CRYPTOR_EXPECT_VERSION
  if (strcmp(version, CRYPTOR_EXPECT_VERSION) != 0) {
    printf("cryptor_version: got %s, expected %s\n", version, CRYPTOR_EXPECT_VERSION);
    ++failures;
  }
#endif
  check_digests();
  check_cryptor();
  check_tea();
  if (failures == 0) printf("C consumer of libcryptor %s: every answer matches\n", version);
  return failures == 0 ? 0 : 1;
}
