#include "digest/hmac.h"

#include <array>
#include <span>

#include "base/wipe.h"
#include "digest/hash_ops.h"

namespace cryptor {

namespace {

constexpr std::int32_t BLOCK = 64;
constexpr std::uint8_t INNER_PAD = 0x36;
constexpr std::uint8_t OUTER_PAD = 0x5c;
// How deep below init, final and the one-shot the hash's frames reach,
// where the hash leaves the words of the key block and of the inner digest
// (spilled, or in its message schedule): the depth they wipe under
// themselves. The stack probe of the tests found traces without the wipe
// down to 890 bytes below the one-shot's caller, over the gcc and clang
// builds of every target; this leaves room to spare.
constexpr std::size_t HASH_STACK = 1024;

// Fills block with the key, or the digest of a key longer than a block,
// zero-filled and XORed with pad. A long key is hashed in the caller's
// context, which the caller starts again afterwards.
template <class Hash>
void key_block(typename Hash::State* s, const std::uint8_t* key, std::int32_t key_len,
               std::uint8_t pad, std::span<std::uint8_t, BLOCK> block) {
  static_assert(Hash::OUT <= BLOCK);
  std::size_t used = 0;
  if (key_len > BLOCK) {
    Hash::init(s);
    Hash::update(s, key, key_len);
    Hash::final(s, block.data());
    used = Hash::OUT;
    for (std::size_t i = 0; i < used; ++i)
      block[i] ^= pad;
  } else if (key_len > 0) {
    used = static_cast<std::size_t>(key_len);
    for (std::size_t i = 0; i < used; ++i)
      block[i] = key[i] ^ pad;
  }
  for (std::size_t i = used; i < block.size(); ++i)
    block[i] = pad;
}

// Starts s on the key block made with pad. Out of line, so that the block,
// and the bytes of the key its loops hold in registers, stay in its frame
// and below, where the callers wipe the stack, and not in registers of
// theirs that the stack wipe would save out of its own reach.
template <class Hash>
[[gnu::noinline]] void absorb_key_block(typename Hash::State* s, const std::uint8_t* key,
                                        std::int32_t key_len, std::uint8_t pad) {
  std::array<std::uint8_t, BLOCK> block;
  key_block<Hash>(s, key, key_len, pad, block);
  Hash::init(s);
  Hash::update(s, block.data(), BLOCK);
}

template <class Hash>
void hmac_start(typename Hash::State* s, const std::uint8_t* key, std::int32_t key_len) {
  absorb_key_block<Hash>(s, key, key_len, INNER_PAD);
  secure_wipe_stack<HASH_STACK>();
}

// Final without the stack wipe: the inner digest waits in out while a long
// key is hashed again in s. Out of line, as absorb_key_block is: the hash's
// final step, inlined here from its header, would otherwise leave the inner
// digest's words in the frame of hmac_finish, above the stack it wipes.
// The inner digest waits in a local, not in out, so that out may overlap the
// key, which a long key's second hashing reads after the inner hash ends.
template <class Hash>
[[gnu::noinline]] void finish_mac(typename Hash::State* s, const std::uint8_t* key,
                                  std::int32_t key_len, std::uint8_t* out) {
  std::array<std::uint8_t, Hash::OUT> inner;
  Hash::final(s, inner.data());
  absorb_key_block<Hash>(s, key, key_len, OUTER_PAD);
  Hash::update(s, inner.data(), Hash::OUT);
  Hash::final(s, out);
  // The stack wipe below the caller leaves the slots of its own frame,
  // where the top of this one was: unoptimised code kept the inner
  // digest's last word there.
  secure_wipe(inner.data(), inner.size());
}

template <class Hash>
void hmac_finish(typename Hash::State* s, const std::uint8_t* key, std::int32_t key_len,
                 std::uint8_t* out) {
  finish_mac<Hash>(s, key, key_len, out);
  secure_wipe_stack<HASH_STACK>();
}

// The one-shot's context, which ends holding the inner digest it fed to
// the outer hash, lies in this frame, out of line below the public
// function; one stack wipe there clears it with both key blocks.
template <class Hash>
[[gnu::noinline]] void mac_once(const std::uint8_t* data, std::int32_t data_len,
                                const std::uint8_t* key, std::int32_t key_len, std::uint8_t* out) {
  typename Hash::State s;
  absorb_key_block<Hash>(&s, key, key_len, INNER_PAD);
  Hash::update(&s, data, data_len);
  finish_mac<Hash>(&s, key, key_len, out);
}

template <class Hash>
void hmac_once(const std::uint8_t* data, std::int32_t data_len, const std::uint8_t* key,
               std::int32_t key_len, std::uint8_t* out) {
  mac_once<Hash>(data, data_len, key, key_len, out);
  secure_wipe_stack<HASH_STACK>();
}

template <class Hash>
void start_pads(typename Hash::State* inner, typename Hash::State* outer, const std::uint8_t* key,
                std::int32_t key_len) {
  absorb_key_block<Hash>(inner, key, key_len, INNER_PAD);
  absorb_key_block<Hash>(outer, key, key_len, OUTER_PAD);
  secure_wipe_stack<HASH_STACK>();
}

template <class Hash>
[[gnu::noinline]] void finish_pads_unwiped(typename Hash::State* inner, typename Hash::State* outer,
                                           std::uint8_t* out) {
  std::array<std::uint8_t, Hash::OUT> digest;
  Hash::final(inner, digest.data());
  Hash::update(outer, digest.data(), Hash::OUT);
  Hash::final(outer, out);
  secure_wipe(digest.data(), digest.size());  // as finish_mac wipes its inner digest
}

template <class Hash>
void finish_pads(typename Hash::State* inner, typename Hash::State* outer, std::uint8_t* out) {
  finish_pads_unwiped<Hash>(inner, outer, out);
  secure_wipe_stack<HASH_STACK>();
}

}  // namespace

void hmac_md5_init(Md5State* state, const std::uint8_t* key, std::int32_t key_len) {
  hmac_start<Md5Ops>(state, key, key_len);
}
void hmac_md5_update(Md5State* state, const std::uint8_t* data, std::int32_t len) {
  md5_update(state, data, len);
}
void hmac_md5_final(Md5State* state, const std::uint8_t* key, std::int32_t key_len,
                    std::uint8_t out[16]) {
  hmac_finish<Md5Ops>(state, key, key_len, out);
}
void hmac_md5(const std::uint8_t* data, std::int32_t data_len, const std::uint8_t* key,
              std::int32_t key_len, std::uint8_t out[16]) {
  hmac_once<Md5Ops>(data, data_len, key, key_len, out);
}

void hmac_md5_start_pads(Md5State* inner, Md5State* outer, const std::uint8_t* key,
                         std::int32_t key_len) {
  start_pads<Md5Ops>(inner, outer, key, key_len);
}
void hmac_md5_finish_pads(Md5State* inner, Md5State* outer, std::uint8_t out[16]) {
  finish_pads<Md5Ops>(inner, outer, out);
}
void hmac_sha1_init(Sha1State* state, const std::uint8_t* key, std::int32_t key_len) {
  hmac_start<Sha1Ops>(state, key, key_len);
}
void hmac_sha1_update(Sha1State* state, const std::uint8_t* data, std::int32_t len) {
  sha1_update(state, data, len);
}
void hmac_sha1_final(Sha1State* state, const std::uint8_t* key, std::int32_t key_len,
                     std::uint8_t out[20]) {
  hmac_finish<Sha1Ops>(state, key, key_len, out);
}
void hmac_sha1(const std::uint8_t* data, std::int32_t data_len, const std::uint8_t* key,
               std::int32_t key_len, std::uint8_t out[20]) {
  hmac_once<Sha1Ops>(data, data_len, key, key_len, out);
}

void hmac_sha1_start_pads(Sha1State* inner, Sha1State* outer, const std::uint8_t* key,
                          std::int32_t key_len) {
  start_pads<Sha1Ops>(inner, outer, key, key_len);
}
void hmac_sha1_finish_pads(Sha1State* inner, Sha1State* outer, std::uint8_t out[20]) {
  finish_pads<Sha1Ops>(inner, outer, out);
}
void hmac_sha256_init(Sha256State* state, const std::uint8_t* key, std::int32_t key_len) {
  hmac_start<Sha256Ops>(state, key, key_len);
}
void hmac_sha256_update(Sha256State* state, const std::uint8_t* data, std::int32_t len) {
  sha256_update(state, data, len);
}
void hmac_sha256_final(Sha256State* state, const std::uint8_t* key, std::int32_t key_len,
                       std::uint8_t out[32]) {
  hmac_finish<Sha256Ops>(state, key, key_len, out);
}
void hmac_sha256(const std::uint8_t* data, std::int32_t data_len, const std::uint8_t* key,
                 std::int32_t key_len, std::uint8_t out[32]) {
  hmac_once<Sha256Ops>(data, data_len, key, key_len, out);
}

void hmac_sha256_start_pads(Sha256State* inner, Sha256State* outer, const std::uint8_t* key,
                            std::int32_t key_len) {
  start_pads<Sha256Ops>(inner, outer, key, key_len);
}
void hmac_sha256_finish_pads(Sha256State* inner, Sha256State* outer, std::uint8_t out[32]) {
  finish_pads<Sha256Ops>(inner, outer, out);
}
}  // namespace cryptor
