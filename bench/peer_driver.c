/* cryptor_peer_driver PRIMITIVE BYTES: a peer library's primitive once over
 * BYTES bytes, like cryptor_insn_driver but in C and without the library, so
 * that it links peers built for another ABI of the same CPU (Debian's armhf
 * libdeflate, whose hard-float objects the softfp driver cannot take). The
 * buffer is filled alike at every size, so the fixed work cancels. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <libdeflate.h>

enum { CAP = 128 * 1024 };

static uint32_t libdeflate_crc(const uint8_t* in, size_t n) { return libdeflate_crc32(0, in, n); }

static const struct {
  const char* name;
  uint32_t (*run)(const uint8_t*, size_t);
} PRIMITIVES[] = {
    {"libdeflate-crc32", libdeflate_crc},
};

int main(int argc, char** argv) {
  const size_t count = sizeof PRIMITIVES / sizeof PRIMITIVES[0];
  size_t k = count;
  for (size_t i = 0; i < count; ++i)
    if (argc == 3 && strcmp(argv[1], PRIMITIVES[i].name) == 0) k = i;
  const long n = argc == 3 ? strtol(argv[2], NULL, 10) : -1;
  if (k == count || n < 0 || n > CAP) {
    fprintf(stderr, "usage: %s PRIMITIVE BYTES (at most %d); primitives:\n", argv[0], CAP);
    for (size_t i = 0; i < count; ++i)
      fprintf(stderr, "  %s\n", PRIMITIVES[i].name);
    return 2;
  }
  static uint8_t in[CAP + 64];
  for (size_t i = 0; i < sizeof in; ++i)
    in[i] = (uint8_t)(i * 7 + 3);
  const uint32_t r = PRIMITIVES[k].run(in, (size_t)n);
  printf("%s %ld: %08x\n", argv[1], n, (unsigned)r);
  return 0;
}
