// The core clock, measured in the run of every benchmark binary so that
// bytes per second turn into cycles per byte without trusting a nominal
// frequency (a virtual machine has no cycle counter to read, and the clock
// of a shared machine moves with its load).
//
// Two chains of dependent register-register operations, each in inline
// assembly so that the compiler cannot shorten them either:
// - the clock: adds of one register to another, one cycle each;
// - the check: a second kind of operation with a known latency, imuls on
//   x86 (three cycles), exclusive ors elsewhere (one).
// Operations per second of CPU time times the latency is the clock. An add of
// an immediate is no clock: Golden Cove cores fold chains of them at rename
// and retire three or four a cycle. Adding a register whose value the core
// cannot know has no such shortcut, and the check, whose operation is not an
// add, would disagree with one found later. bench/report.py gives no cycles
// per byte when the two disagree.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <ctime>

#include "bench/bench.h"

namespace {

using word = std::uintptr_t;

// One asm statement runs BLOCK operations of a chain; each chain runs
// CLOCK_OPS cycles' worth of them, about a third of a millisecond.
constexpr std::int64_t BLOCK = 64;
constexpr std::int64_t CLOCK_OPS = 1 << 20;
static_assert(BLOCK == 64, "the .rept counts of the chains");

#if defined(__x86_64__) || defined(__i386__)
constexpr const char* CHAINS = "add reg, reg (1 cycle) / imul reg, reg (3 cycles)";
constexpr std::int64_t CHECK_LATENCY = 3;
#define CLOCK_STEP(x, y) __asm__ volatile(".rept 64\n\tadd %1, %0\n\t.endr" : "+r"(x) : "r"(y))
#define CHECK_STEP(x, y) __asm__ volatile(".rept 64\n\timul %0, %0\n\t.endr" : "+r"(x) : "r"(y))
#elif defined(__aarch64__) || defined(__arm__)
constexpr const char* CHAINS = "add reg, reg (1 cycle) / eor reg, reg (1 cycle)";
constexpr std::int64_t CHECK_LATENCY = 1;
#define CLOCK_STEP(x, y) __asm__ volatile(".rept 64\n\tadd %0, %0, %1\n\t.endr" : "+r"(x) : "r"(y))
#define CHECK_STEP(x, y) __asm__ volatile(".rept 64\n\teor %0, %0, %1\n\t.endr" : "+r"(x) : "r"(y))
#else
// Elsewhere the chains are C++, each operation fenced by an empty asm so that
// the compiler emits it; the latencies are assumed, one cycle each.
constexpr const char* CHAINS = "add (1 cycle, assumed) / xor (1 cycle, assumed), in C++";
constexpr std::int64_t CHECK_LATENCY = 1;
#define PORTABLE_STEP(x, y, op)                \
  _Pragma("GCC unroll 64")                     \
  for (std::int64_t i = 0; i < BLOCK; ++i) {   \
    x op y;                                    \
    __asm__ volatile("" : "+r"(x));            \
  }
#define CLOCK_STEP(x, y) PORTABLE_STEP(x, y, +=)
#define CHECK_STEP(x, y) PORTABLE_STEP(x, y, ^=)
#endif

// clock_chain and check_chain run `blocks` blocks of their chain from x.
[[gnu::noinline]] word clock_chain(std::int64_t blocks, word x) {
  word y = 0x9e3779b9;
  __asm__ volatile("" : "+r"(y));  // a value the compiler cannot know
  for (std::int64_t b = 0; b < blocks; ++b)
    CLOCK_STEP(x, y);
  return x;
}

[[gnu::noinline]] word check_chain(std::int64_t blocks, word x) {
  word y = 0x9e3779b9;
  __asm__ volatile("" : "+r"(y));
  for (std::int64_t b = 0; b < blocks; ++b)
    CHECK_STEP(x, y);
  return x | y;
}

constexpr std::int64_t CLOCK_BLOCKS = CLOCK_OPS / BLOCK;
constexpr std::int64_t CHECK_BLOCKS = CLOCK_OPS / BLOCK / CHECK_LATENCY;

double thread_seconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Cycles per second of chain over blocks blocks of BLOCK operations, each of
// latency cycles.
template <word (*Chain)(std::int64_t, word)>
double chain_hz(std::int64_t blocks, std::int64_t latency) {
  const double start = thread_seconds();
  benchmark::DoNotOptimize(Chain(blocks, 3));
  return static_cast<double>(blocks * BLOCK * latency) / (thread_seconds() - start);
}

// BM_CoreClock and BM_CoreClockCheck report the clock as items_per_second
// (cycles of their chain), labelled with the chains.
void BM_CoreClock(benchmark::State& state) {
  word x = 3;
  for (auto _ : state)
    x = clock_chain(CLOCK_BLOCKS / 16, x);
  benchmark::DoNotOptimize(x);
  state.SetItemsProcessed(state.iterations() * (CLOCK_BLOCKS / 16) * BLOCK);
  state.SetLabel(CHAINS);
}
BENCHMARK(BM_CoreClock);

void BM_CoreClockCheck(benchmark::State& state) {
  word x = 3;
  for (auto _ : state)
    x = check_chain(CHECK_BLOCKS / 16, x);
  benchmark::DoNotOptimize(x);
  state.SetItemsProcessed(state.iterations() * (CHECK_BLOCKS / 16) * BLOCK * CHECK_LATENCY);
  state.SetLabel(CHAINS);
}
BENCHMARK(BM_CoreClockCheck);

}  // namespace

double testutil::core_clock_hz() { return chain_hz<clock_chain>(CLOCK_BLOCKS, 1); }

double testutil::core_clock_check_hz() {
  return chain_hz<check_chain>(CHECK_BLOCKS, CHECK_LATENCY);
}
