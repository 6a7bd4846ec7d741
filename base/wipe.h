// The one wipe for key material and plaintext the library derives or copies.
//
// A memset of a buffer that is never read again is a dead store, and
// compilers remove it. secure_wipe is a store they keep: glibc's
// explicit_bzero (glibc 2.25 and later), else a memset followed by an empty
// asm statement that takes the buffer's address and clobbers memory, so the
// compiler must assume the zeros are read. Android's bionic has no
// explicit_bzero, and its memset_explicit only from API level 34, above the
// library's floor, so Android takes the memset and the barrier.
#pragma once

#include <cstddef>
#include <cstring>

#if defined(__GLIBC__) && !defined(__BIONIC__) && \
    (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 25))
#define CRYPTOR_WIPE_EXPLICIT_BZERO 1
#else
#define CRYPTOR_WIPE_EXPLICIT_BZERO 0
#endif

// secure_wipe sets the len bytes at p to zero, and the stores stay in the
// program whatever follows them. A len of 0 writes nothing; p may then be
// null.
inline void secure_wipe(void* p, std::size_t len) {
  if (len == 0) return;
#if CRYPTOR_WIPE_EXPLICIT_BZERO
  explicit_bzero(p, len);
#else
  std::memset(p, 0, len);
  __asm__ __volatile__("" : : "r"(p) : "memory");
#endif
}
