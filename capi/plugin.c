/* A plugin built over the C API's archive, as a program's plugin would be:
 * it exports plugin_encrypt alone, which encrypts under the default key of
 * the archive it was linked with. plugins_test.cc loads two of them, built
 * over archives with different default keys, into one process. */
#include <libcryptor.h>

#include <stddef.h>
#include <stdint.h>

__attribute__((visibility("default"))) ptrdiff_t plugin_encrypt(const uint8_t* in, size_t in_len,
                                                                uint8_t* out, size_t out_cap);

ptrdiff_t plugin_encrypt(const uint8_t* in, size_t in_len, uint8_t* out, size_t out_cap) {
  return cryptor_encrypt(in, in_len, NULL, 0, out, out_cap);
}
