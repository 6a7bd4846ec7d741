/*
 * Checks SHA-1 against published digests and against the context rules in its header. The example
 * messages go through the hash twice, in one call and a byte at a time, and must give the same
 * digests both ways. A second table scripts calls on a context, with digests and raw field values
 * expected between them.
 */
#include "digest/sha1.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "testutil/digest_checks.h"
#include "testutil/digests.h"
#include "testutil/hex.h"

using namespace cryptor;  // the library's C++ API

namespace {

using testutil::byte_by_byte;
using testutil::bytes_of;
using testutil::DigestCase;
using testutil::one_shot;
using testutil::Sha1Hash;
using namespace testutil::sha_steps;

constexpr std::string_view EMPTY = Sha1Hash::EMPTY;
// Also the chain expected once ABC_PADDED has been hashed as a block from the initial value.
constexpr std::string_view ABC = "a9993e364706816aba3e25717850c26c9cd0d89d";

// FIPS 180-4 examples (NIST's SHA-1 example file), the empty message beside them.
constexpr DigestCase FIPS_CASES[] = {
    {"", EMPTY},
    {"abc", ABC},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
    {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmno"
     "pqrsmnopqrstnopqrstu",
     "a49b2446a02c645bf419f995b67091253a04a259"},
    {"a", "34aa973cd4c4daa4f61eeb2bdbad27316534016f", 1000000},
};

// The lengths matter to the padding: 56 bytes leave no room for the bit count and force a second
// block, while 1000000 bytes fill exactly 15625 blocks, so the padding gets a block of its own.
TEST(Sha1, FipsExamplesOneShot) { testutil::expect_examples(FIPS_CASES, one_shot<Sha1Hash>); }

TEST(Sha1, FipsExamplesByteByByte) {
  testutil::expect_examples(FIPS_CASES, byte_by_byte<Sha1Hash>);
}

// SHA-1 of ABC_PADDED (hashlib).
constexpr std::string_view ABC_PADDED_DIGEST = "ec7a3886a52523332fad6bffd4da8f8ce6b9a82b";

// The numbers in fields are bits_low, bits_high, block_len, finished and overflowed, then chain
// and block. After final the count restarts, so 64 + 5 bytes give 552 bits with 5 waiting. Unlike
// SHA-256, the wrapping block is hashed here, hence block_len 0 and chain ABC.
const StateCase STATE_CASES[] = {
    {"final twice writes the same digest",
     {init(), update("abc"), final_gives(ABC), final_gives(ABC)}},
    {"fewer than 64 bytes after final leave the digest",
     {init(), update("abc"), final_gives(ABC), update(std::vector<std::uint8_t>(63, 0x61)),
      final_gives(ABC)}},
    {"64 bytes after final are hashed into the chain without padding",
     {init(), update("abc"), final_gives(ABC), update(PAD_AFTER_64), final_gives(ABC_PADDED_DIGEST),
      final_gives(ABC_PADDED_DIGEST)}},
    {"more than 64 bytes after final: the full block is hashed, the rest waits",
     {init(), update("abc"), final_gives(ABC), update(PAD_AFTER_64 + "tail!"),
      fields({552, 0, 5, 1, 0, ABC_PADDED_DIGEST, bytes_of("tail!")}),
      final_gives(ABC_PADDED_DIGEST)}},
    {"the finished state",
     {init(), update("abc"), final_gives(ABC),
      fields({0, 0, 0, 1, 0, ABC, std::vector<std::uint8_t>(64, 0)})}},
    {"init on a finished context starts afresh",
     {init(), update("something else"), final_gives({}), init(), update("abc"), final_gives(ABC)}},
    {"zero and negative lengths with null data add nothing",
     {init(), update_null(0), update_null(-1), final_gives(EMPTY)}},
    {"a negative length with bytes waiting adds nothing",
     {init(), update("ab"), update_null(-7), update("c"), final_gives(ABC)}},
    {"the block that wraps the count is hashed and the rest dropped",
     {near_limit(), update(ABC_PADDED + "dropme"), fields({0, 0, 0, 0, 1, ABC, ABC_PADDED}),
      update("more"), fields({0, 0, 0, 0, 1, ABC, ABC_PADDED}), init(), update("abc"),
      final_gives(ABC)}},
};

// Each case opens with init() or near_limit(), so none depends on an earlier one.
TEST(Sha1, StateRules) {
  for (const auto& c : STATE_CASES)
    run_steps<Sha1Hash>(c);
}

}  // namespace
