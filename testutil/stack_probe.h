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
#include <string>
#include <vector>

#if defined(__has_include)
#if __has_include(<valgrind/memcheck.h>)
#include <valgrind/memcheck.h>
#define TESTUTIL_PROBE_VALGRIND 1
#endif
#endif

namespace testutil {

// Far more than any call of the library uses, sanitizer frames included;
// DEEP_STACK_PROBE_BYTES for the batch calls, which keep 132 KiB of lanes
// in their frame (a probe of the region costs more time under an emulator,
// so only the tests of the batch calls take it).
inline constexpr std::size_t STACK_PROBE_BYTES = 64 * 1024;
inline constexpr std::size_t DEEP_STACK_PROBE_BYTES = 256 * 1024;

namespace stack_probe_detail {

inline constexpr std::uint8_t PAINT = 0xA5;

template <std::size_t Bytes>
[[gnu::noinline]] inline void paint(std::uintptr_t* lo) {
  volatile std::uint8_t area[Bytes];
  for (std::size_t i = 0; i < Bytes; ++i)
    area[i] = PAINT;
  *lo = reinterpret_cast<std::uintptr_t>(&area[0]);
}

// Zeroes the registers a callee must preserve and so saves in its frame, or
// whatever the test's own code left in them (a key it compared, a block it
// XORed) would be found in fn's frames as if fn had left it. The clobbers
// make the compiler keep this frame's own values elsewhere and restore the
// registers on return. The frame-pointer registers are left alone.
inline void clear_saved_registers() {
#if defined(__x86_64__)
  __asm__ __volatile__(
      "xor %%ebx, %%ebx\n\txor %%r12d, %%r12d\n\txor %%r13d, %%r13d\n\t"
      "xor %%r14d, %%r14d\n\txor %%r15d, %%r15d"
      :
      :
      : "rbx", "r12", "r13", "r14", "r15");
#elif defined(__i386__)
  __asm__ __volatile__("xor %%ebx, %%ebx\n\txor %%esi, %%esi\n\txor %%edi, %%edi"
                       :
                       :
                       : "ebx", "esi", "edi");
#elif defined(__aarch64__)
  __asm__ __volatile__(
      "mov x19, xzr\n\tmov x20, xzr\n\tmov x21, xzr\n\tmov x22, xzr\n\tmov x23, xzr\n\t"
      "mov x24, xzr\n\tmov x25, xzr\n\tmov x26, xzr\n\tmov x27, xzr\n\tmov x28, xzr\n\t"
      "movi d8, #0\n\tmovi d9, #0\n\tmovi d10, #0\n\tmovi d11, #0\n\t"
      "movi d12, #0\n\tmovi d13, #0\n\tmovi d14, #0\n\tmovi d15, #0"
      :
      :
      : "x19", "x20", "x21", "x22", "x23", "x24", "x25", "x26", "x27", "x28", "d8", "d9", "d10",
        "d11", "d12", "d13", "d14", "d15");
#elif defined(__arm__)
  // r7 and r11 may be frame pointers (Thumb, ARM); d8-d15 are saved too.
  __asm__ __volatile__(
      "mov r4, #0\n\tmov r5, #0\n\tmov r6, #0\n\tmov r8, #0\n\tmov r9, #0\n\t"
      "mov r10, #0\n\tvmov d8, r4, r4\n\tvmov d9, r4, r4\n\tvmov d10, r4, r4\n\t"
      "vmov d11, r4, r4\n\tvmov d12, r4, r4\n\tvmov d13, r4, r4\n\tvmov d14, r4, r4\n\t"
      "vmov d15, r4, r4"
      :
      :
      : "r4", "r5", "r6", "r8", "r9", "r10", "d8", "d9", "d10", "d11", "d12", "d13", "d14", "d15");
#endif
}

// The copy runs in this frame, above the region, and calls nothing, so no
// frame reuses the region between fn's return and the copy. The region is
// below the stack pointer by then: sanitizers and memcheck would object to
// the reads, which are the point here.
template <std::size_t Bytes>
[[gnu::noinline]] __attribute__((no_sanitize("address", "hwaddress"))) inline void probe(
    void (*fn)(void*), void* arg, std::uint8_t* copy) {
  std::uintptr_t lo = 0;
  paint<Bytes>(&lo);
  clear_saved_registers();
  fn(arg);
  const volatile std::uint8_t* region = reinterpret_cast<const volatile std::uint8_t*>(lo);
#ifdef TESTUTIL_PROBE_VALGRIND
  VALGRIND_MAKE_MEM_DEFINED(lo, Bytes);
#endif
  for (std::size_t i = 0; i < Bytes; ++i)
    copy[i] = region[i];
}

}  // namespace stack_probe_detail

// stack_after runs fn() and returns the bytes of the stack region that its
// frames used, as fn left them: Bytes of them, STACK_PROBE_BYTES unless
// asked.
template <std::size_t Bytes = STACK_PROBE_BYTES, class Fn>
std::vector<std::uint8_t> stack_after(Fn fn) {
  std::vector<std::uint8_t> copy(Bytes);
  stack_probe_detail::probe<Bytes>([](void* f) { (*static_cast<Fn*>(f))(); }, &fn, copy.data());
  return copy;
}

// stack_holds says whether needle occurs in a region that stack_after took.
inline bool stack_holds(std::span<const std::uint8_t> region,
                        std::span<const std::uint8_t> needle) {
  return std::search(region.begin(), region.end(), needle.begin(), needle.end()) != region.end();
}

// stack_traces lists where the 4-byte groups of secret (at offsets 0, 4, ...)
// occur in a region that stack_after took, in either byte order: a key kept
// as bytes, or loaded into words and spilled, little- or big-endian. Each
// hit reads "word W at depth D", D counting bytes down from the top of the
// region; an empty result means nothing of secret is left.
inline std::string stack_traces(std::span<const std::uint8_t> region,
                                std::span<const std::uint8_t> secret) {
  std::string found;
  for (std::size_t w = 0; w + 4 <= secret.size(); w += 4) {
    const std::uint8_t le[4] = {secret[w], secret[w + 1], secret[w + 2], secret[w + 3]};
    const std::uint8_t be[4] = {secret[w + 3], secret[w + 2], secret[w + 1], secret[w]};
    for (const std::uint8_t* word : {le, be}) {
      for (auto it = region.begin();
           (it = std::search(it, region.end(), word, word + 4)) != region.end(); ++it) {
        found += "word " + std::to_string(w / 4) + " at depth " +
                 std::to_string(region.end() - it) + "; ";
      }
    }
  }
  return found;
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
