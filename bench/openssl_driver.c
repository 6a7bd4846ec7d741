/* cryptor_openssl_driver PRIMITIVE BYTES: OpenSSL's SHA-1 or SHA-256
 * (openssl-sha1, openssl-sha256) once over BYTES bytes (at most 128 KiB),
 * for instruction counts of an OpenSSL of another ABI than the library's
 * driver (bench/insn_driver.cc): Debian's armhf build, whose ARMv8 code
 * the softfp driver cannot link. Same input and fixed work as that
 * driver. Plain C against the unpacked package; `make bench` builds it. */
#include <openssl/evp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define CAP (128 * 1024)

static unsigned char in[CAP + 64];
static unsigned char out[64];

int main(int argc, char** argv) {
  const EVP_MD* md = NULL;
  if (argc == 3 && strcmp(argv[1], "openssl-sha1") == 0) md = EVP_sha1();
  if (argc == 3 && strcmp(argv[1], "openssl-sha256") == 0) md = EVP_sha256();
  const long n = argc == 3 ? strtol(argv[2], NULL, 10) : -1;
  if (md == NULL || n < 0 || n > CAP) {
    fprintf(stderr, "usage: %s openssl-sha1|openssl-sha256 BYTES (at most %d)\n", argv[0], CAP);
    return 2;
  }
  for (size_t i = 0; i < sizeof in; ++i)
    in[i] = (unsigned char)(i * 7 + 3);
  EVP_Digest(in, (size_t)n, out, NULL, md, NULL);
  printf("%s %ld: %02x\n", argv[1], n, out[0]);
  return 0;
}
