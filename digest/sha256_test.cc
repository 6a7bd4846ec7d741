#include "digest/sha256.h"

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
using testutil::Sha256Hash;
using namespace testutil::sha_steps;

constexpr std::string_view EMPTY = Sha256Hash::EMPTY;
// The initial hash value H0 to H7 of FIPS 180-4, spelled as a digest.
constexpr std::string_view IV = "6a09e667bb67ae853c6ef372a54ff53a510e527f9b05688c1f83d9ab5be0cd19";
constexpr std::string_view ABC = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

// FIPS 180-4 examples (NIST's SHA-256 example file), the empty message beside them.
constexpr DigestCase FIPS_CASES[] = {
    {"", EMPTY},
    {"abc", ABC},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmno"
     "pqrsmnopqrstnopqrstu",
     "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
    {"a", "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0", 1000000},
};

// There is no one-shot SHA-256: one_shot runs the three streaming steps.
TEST(Sha256, FipsExamplesOneShot) { testutil::expect_examples(FIPS_CASES, one_shot<Sha256Hash>); }

TEST(Sha256, FipsExamplesByteByByte) {
  testutil::expect_examples(FIPS_CASES, byte_by_byte<Sha256Hash>);
}

// SHA-256 of ABC_PADDED (hashlib).
constexpr std::string_view ABC_PADDED_DIGEST =
    "3305b5693152f4854c6f30163b5c22215d2003cc363b0d59c3b641a92451f375";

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
    {"the block that wraps the count stays full and unhashed, the rest dropped",
     {near_limit(), update(ABC_PADDED + "dropme"), fields({0, 0, 64, 0, 1, IV, ABC_PADDED}),
      update("more"), fields({0, 0, 64, 0, 1, IV, ABC_PADDED})}},
    // Final on an overflowed context pads nothing and leaves every field as
    // it was (a pad byte at index 64 would land in finished): it writes the
    // chain as it stands.
    {"final on an overflowed context writes the chain and changes nothing",
     {near_limit(), update(ABC_PADDED + "dropme"), final_gives(IV),
      fields({0, 0, 64, 0, 1, IV, ABC_PADDED}), final_gives(IV), init(), update("abc"),
      final_gives(ABC)}},
};

TEST(Sha256, StateRules) {
  for (const auto& c : STATE_CASES)
    run_steps<Sha256Hash>(c);
}

}  // namespace
