// The places where the library lets a value derived from a key or a
// plaintext decide a branch or an address on purpose: the checks that
// decide whether a decryption succeeded, and the lengths that its result
// tells anyway. Everything else runs the same steps whatever the secret
// bytes, which the constant-time check (tests/constant_time/) verifies
// under valgrind's memcheck, with the secrets marked undefined: memcheck
// then reports every branch and every address that depends on them, and
// declassify marks the value it is given defined again, so that only the
// places that call it are let through.
//
// Only the check's build defines CRYPTOR_CONSTANT_TIME_CHECK and so takes
// valgrind's client requests from <valgrind/memcheck.h>, the one header
// from outside the standard library that base/ may include; there it costs
// a few instructions, which do nothing when valgrind is not running.
// Elsewhere declassify is the identity and compiles to nothing.
#pragma once

#if defined(CRYPTOR_CONSTANT_TIME_CHECK)
#include <valgrind/memcheck.h>
#endif

namespace cryptor {

// declassify returns v, marked as a value the caller may branch on or index
// with although it derives from secret bytes. Each call says in a comment
// what the value reveals.
template <class T>
inline T declassify(T v) {
#if defined(CRYPTOR_CONSTANT_TIME_CHECK)
  static_cast<void>(VALGRIND_MAKE_MEM_DEFINED(&v, sizeof v));
#endif
  return v;
}

}  // namespace cryptor
