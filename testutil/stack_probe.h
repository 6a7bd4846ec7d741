// A probe of what a call leaves behind on the stack.
//
// stack_after(fn) paints a region of the stack with a pattern, runs fn from
// the same depth so that fn's frames land in the painted region, and copies
// the region out before anything else can reuse it. A test then looks in
// the copy for bytes fn should have wiped. Not finding them proves nothing
// alone: each search is paired with leave_on_stack, a control that leaves
// the bytes behind on purpose and must be found.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#if defined(__has_include)
#if __has_include(<valgrind/memcheck.h>)
#include <valgrind/memcheck.h>
#define TESTUTIL_PROBE_VALGRIND 1
#endif
#endif

namespace testutil {

// Far more than any call of the library uses, sanitizer frames included.
inline constexpr std::size_t STACK_PROBE_BYTES = 64 * 1024;

namespace stack_probe_detail {

inline constexpr std::uint8_t PAINT = 0xA5;

[[gnu::noinline]] inline void paint(std::uintptr_t* lo) {
  volatile std::uint8_t area[STACK_PROBE_BYTES];
  for (std::size_t i = 0; i < STACK_PROBE_BYTES; ++i)
    area[i] = PAINT;
  *lo = reinterpret_cast<std::uintptr_t>(&area[0]);
}

// The copy runs in this frame, above the region, and calls nothing, so no
// frame reuses the region between fn's return and the copy. The region is
// below the stack pointer by then: sanitizers and memcheck would object to
// the reads, which are the point here.
[[gnu::noinline]] __attribute__((no_sanitize("address", "hwaddress"))) inline void probe(
    void (*fn)(void*), void* arg, std::uint8_t* copy) {
  std::uintptr_t lo = 0;
  paint(&lo);
  fn(arg);
  const volatile std::uint8_t* region = reinterpret_cast<const volatile std::uint8_t*>(lo);
#ifdef TESTUTIL_PROBE_VALGRIND
  VALGRIND_MAKE_MEM_DEFINED(lo, STACK_PROBE_BYTES);
#endif
  for (std::size_t i = 0; i < STACK_PROBE_BYTES; ++i)
    copy[i] = region[i];
}

}  // namespace stack_probe_detail

// stack_after runs fn() and returns the bytes of the stack region that its
// frames used, as fn left them.
template <class Fn>
std::vector<std::uint8_t> stack_after(Fn fn) {
  std::vector<std::uint8_t> copy(STACK_PROBE_BYTES);
  stack_probe_detail::probe([](void* f) { (*static_cast<Fn*>(f))(); }, &fn, copy.data());
  return copy;
}

// stack_holds says whether needle occurs in a region that stack_after took.
inline bool stack_holds(std::span<const std::uint8_t> region,
                        std::span<const std::uint8_t> needle) {
  return std::search(region.begin(), region.end(), needle.begin(), needle.end()) != region.end();
}

// leave_on_stack is the control: it copies secret into frames of its own,
// three calls deep like a hash under a cipher, and returns without wiping.
[[gnu::noinline]] inline void leave_on_stack(std::span<const std::uint8_t> secret, int depth = 3) {
  volatile std::uint8_t frame[256] = {};
  if (depth > 1) leave_on_stack(secret, depth - 1);
  for (std::size_t i = 0; i < secret.size() && i < sizeof frame; ++i)
    frame[i] = secret[i];
}

}  // namespace testutil
