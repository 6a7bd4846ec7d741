// tests/consumers/consumer.c compiled as C++, so that <libcryptor.h> is
// checked from C++ too (built as C++98 and as C++20). From C++11 on, the
// context types' alignment is checked with alignof as well.
#include <libcryptor.h>

#if __cplusplus >= 201103L
static_assert(alignof(cryptor_md5_ctx) >= 8 && sizeof(cryptor_md5_ctx) == 160, "md5 ctx");
static_assert(alignof(cryptor_sha1_ctx) >= 8 && sizeof(cryptor_sha1_ctx) == 112, "sha1 ctx");
static_assert(alignof(cryptor_sha256_ctx) >= 8 && sizeof(cryptor_sha256_ctx) == 128, "sha256 ctx");
static_assert(alignof(cryptor_hmac_md5_ctx) >= 8 && sizeof(cryptor_hmac_md5_ctx) == 320,
              "hmac md5 ctx");
static_assert(alignof(cryptor_hmac_sha1_ctx) >= 8 && sizeof(cryptor_hmac_sha1_ctx) == 224,
              "hmac sha1 ctx");
static_assert(alignof(cryptor_hmac_sha256_ctx) >= 8 && sizeof(cryptor_hmac_sha256_ctx) == 256,
              "hmac sha256 ctx");
static_assert(alignof(cryptor_tea_key) >= 8 && sizeof(cryptor_tea_key) == 16, "tea key");
#endif

#include "consumer.c"
