#include "base/wipe.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>

#include "testutil/stack_probe.h"

using namespace cryptor;  // the library's C++ API

namespace {

using testutil::leave_on_stack;
using testutil::stack_after;
using testutil::stack_holds;

TEST(SecureWipe, ZeroesExactlyTheBytesAsked) {
  for (std::size_t len : {0u, 1u, 3u, 16u, 64u, 65u, 1000u}) {
    SCOPED_TRACE(len);
    std::array<std::uint8_t, 1024> buf;
    buf.fill(0xC3);
    secure_wipe(buf.data() + 1, len);
    EXPECT_EQ(buf[0], 0xC3);
    for (std::size_t i = 1; i <= len; ++i)
      ASSERT_EQ(buf[i], 0) << "byte " << i;
    EXPECT_EQ(buf[len + 1], 0xC3);
  }
  secure_wipe(nullptr, 0);
}

TEST(SecureWipe, ScopedWipeWipesOnEveryWayOut) {
  std::array<std::uint8_t, 16> buf;
  auto leave = [&](bool early) {
    buf.fill(0xC3);
    const ScopedWipe wipe(buf.data(), buf.size());
    if (early) return 1;
    return 2;
  };
  for (bool early : {true, false}) {
    leave(early);
    EXPECT_EQ(buf, (std::array<std::uint8_t, 16>{})) << (early ? "early return" : "last return");
  }
}

constexpr std::array<std::uint8_t, 32> SECRET = {
    0x8e, 0x19, 0x4d, 0x61, 0xf2, 0x07, 0xb3, 0x5a, 0x90, 0x2c, 0xe4, 0x71, 0x3b, 0xd8, 0x46, 0xaf,
    0x15, 0xc9, 0x62, 0x0e, 0x7d, 0xb0, 0x58, 0x33, 0xea, 0x84, 0x1f, 0xc6, 0x29, 0x9d, 0x50, 0x77};

// Makes the compiler keep buf in memory up to here, and nothing after: a
// plain memset after this call is a dead store.
[[gnu::noinline]] void use(std::uint8_t* buf) { __asm__ __volatile__("" : : "r"(buf) : "memory"); }

[[gnu::noinline]] void hold_then_wipe() {
  std::uint8_t buf[SECRET.size()];
  std::memcpy(buf, SECRET.data(), sizeof buf);
  use(buf);
  secure_wipe(buf, sizeof buf);
}

// What leave_on_stack left in its frames, three calls down, is gone once
// the caller has wiped the stack below it.
[[gnu::noinline]] void leave_then_wipe_stack() {
  leave_on_stack(SECRET);
  secure_wipe_stack<4096>();
}

// This file is compiled optimised in every configuration, so the wipe of a
// buffer that is never read again is one the optimiser could drop.
TEST(SecureWipe, SurvivesOptimisation) {
  ASSERT_TRUE(stack_holds(stack_after([] { leave_on_stack(SECRET); }), SECRET))
      << "the probe cannot see this build's frames";
  EXPECT_FALSE(stack_holds(stack_after(hold_then_wipe), SECRET));
  EXPECT_FALSE(stack_holds(stack_after(leave_then_wipe_stack), SECRET));
}

}  // namespace
