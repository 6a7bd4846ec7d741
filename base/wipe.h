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

#include "base/cxx20.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace cryptor {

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

// ScopedWipe wipes the len bytes at p when it goes out of scope, on every
// path out of the scope, early returns included.
class ScopedWipe {
 public:
  ScopedWipe(void* p, std::size_t len) : p_(p), len_(len) {}
  ~ScopedWipe() { secure_wipe(p_, len_); }
  ScopedWipe(const ScopedWipe&) = delete;
  ScopedWipe& operator=(const ScopedWipe&) = delete;

 private:
  void* p_;
  std::size_t len_;
};

// secure_wipe_stack<N> zeroes N bytes of the stack below the caller: where
// the functions the caller has just called kept their locals, the
// registers they saved and the values they spilled (a hash's message
// words, a cipher's key words), none of which the caller can name. Call it
// after the last call that handled key material, with N at least as deep
// as those calls went. It is one call and one wipe of N bytes, and it
// cannot be inlined, or the area would sit in the caller's own frame.
//
// The depths the callers name are those of optimised code. AddressSanitizer
// puts a guard zone beside every local, which makes each frame several times
// deeper (TEA's framing went from under 200 bytes to 1.3 KiB), so its builds
// wipe four times as deep. Unoptimised code keeps every local and
// temporary in its frame (the key words lay 2.4 to 2.9 KiB down in HMAC and
// the TEA framing at -O0), so those builds wipe eight times as deep; both
// together, thirty-two times.
#if defined(__SANITIZE_ADDRESS__)
#define CRYPTOR_WIPE_ASAN_SCALE 4
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CRYPTOR_WIPE_ASAN_SCALE 4
#endif
#endif
#ifndef CRYPTOR_WIPE_ASAN_SCALE
#define CRYPTOR_WIPE_ASAN_SCALE 1
#endif
#if defined(__OPTIMIZE__)
#define CRYPTOR_WIPE_OPT_SCALE 1
#else
#define CRYPTOR_WIPE_OPT_SCALE 8
#endif
#define CRYPTOR_WIPE_STACK_SCALE (CRYPTOR_WIPE_ASAN_SCALE * CRYPTOR_WIPE_OPT_SCALE)

// On 32-bit ARM the area is cleared with volatile two-word stores: the C
// library's memset behind explicit_bzero stores a word at a time there
// (Debian's armel glibc: 342 instructions for 1 KiB, against 180), and the
// stack wipe is the larger part of what the wipes cost a call.
template <std::size_t N>
[[gnu::noinline]] void secure_wipe_stack() {
  static_assert(N % 64 == 0);
#if defined(__arm__)
  alignas(8) volatile std::uint64_t area[N * CRYPTOR_WIPE_STACK_SCALE / 8];
  // Eight stores at fixed offsets from one pointer, 64 bytes a turn; clang
  // would unroll the whole area into two instructions a store.
#if defined(__clang__)
#pragma nounroll
#endif
  for (volatile std::uint64_t* p = area; p != area + sizeof area / 8; p += 8) {
    p[0] = 0;
    p[1] = 0;
    p[2] = 0;
    p[3] = 0;
    p[4] = 0;
    p[5] = 0;
    p[6] = 0;
    p[7] = 0;
  }
#else
  unsigned char area[N * CRYPTOR_WIPE_STACK_SCALE];
  secure_wipe(area, sizeof area);
#endif
}

}  // namespace cryptor
