#include "cryptor/cryptor.h"

#include <bit>
#include <cstring>

#include "base/byte_order.h"
#include "base/declassify.h"
#include "base/wipe.h"
#include "cryptor/xxtea_step.h"
#include "digest/md5.h"

namespace cryptor {

namespace {

// Where the key goes, and how each public function clears it: the key
// words, and MD5's context, live in frames the cryptor wipes them from; the
// copies the compiler makes in registers, and spills or saves on the stack,
// stay below, in the frames of the functions that handle the words
// (key_words, the cipher dispatchers and loops, MD5), which are kept out of
// line for that, and the public function wipes the stack under itself once
// they are done. Its own registers then hold no key: a function inlined into
// it could leave a key word in a register that the stack wipe itself saves
// where it cannot reach. KEY_STACK and HASHED_KEY_STACK are how deep that
// stack is wiped for a key used as it is and for one that MD5 hashes: the
// deepest trace the stack probe finds, with room to spare (docs/tuning.md).
constexpr std::size_t KEY_STACK = 512;
constexpr std::size_t HASHED_KEY_STACK = CRYPTOR_KEY_STACK;

// Wipes the stack under a public function that has used a key of key_len
// bytes.
void wipe_callee_stack(std::int32_t key_len) {
  if (key_len > 16) {
    secure_wipe_stack<HASHED_KEY_STACK>();
  } else {
    secure_wipe_stack<KEY_STACK>();
  }
}

// derive_key without the stack wipe, for the buffer functions, which wipe
// once for everything they called.
void derive(const std::uint8_t* key, std::int32_t key_len, CryptKey* out) {
  cryptor_detail::derive_key_unwiped(key, key_len, out);
}

// The delta with its 16-bit halves swapped: what the single-word decryption
// removes after undoing the rotation.
constexpr std::uint32_t DELTA_SWAPPED = 0x79B99E37;

struct KeyWords {
  std::uint32_t k[4];
};

// Fills *out, which the caller wipes when it is done with it, through a
// pointer: returned by value, the words waited out the wipe of ck in a
// spilled copy that nothing wiped. ck lies below the buffer function, whose
// stack wipe would reach it too, except in ASan's builds, where the probe
// still found it. A key of 16 bytes is its own cipher key (the C API's and
// the bridge's usual case): its words are read in place, with no ck to fill
// and wipe, which took a 16-byte message's call 6 ns of its 108.
[[gnu::noinline]] void key_words(const std::uint8_t* key, std::int32_t key_len, KeyWords* out) {
  if (key != nullptr && key_len == 16) {
    for (unsigned i = 0; i < 4; ++i)
      out->k[i] = load_u32_le(key + 4 * i);
    return;
  }
  CryptKey ck;
  derive(key, key_len, &ck);
  for (unsigned i = 0; i < 4; ++i)
    out->k[i] = load_u32_le(ck.bytes + 4 * i);
  secure_wipe(&ck, sizeof ck);
}

void encrypt_one_word(std::uint8_t* word, const KeyWords& key) {
  std::uint32_t x = load_u32_le(word);
  for (unsigned i = 0; i < 4; ++i)
    x = (key.k[i] ^ XXTEA_DELTA) + (std::rotl(x, 16) ^ XXTEA_DELTA);
  store_u32_le(x, word);
}

void decrypt_one_word(const std::uint8_t* in, std::uint8_t* out, const KeyWords& key) {
  std::uint32_t x = load_u32_le(in);
  for (unsigned i = 4; i-- > 0;)
    x = std::rotl(x - (key.k[i] ^ XXTEA_DELTA), 16) ^ DELTA_SWAPPED;
  store_u32_le(x, out);
}

// The words live in the buffer and are loaded and stored where they are, so
// the cipher needs no copy of the data and no aligned storage. Each round
// loads and stores every word once: the word after the current one is loaded
// as its neighbour and kept for the next step, and the neighbours that wrap
// around (the last word before word 0, word 0 after the last one) come from
// the step that computed them, so the loop never picks a neighbour. The steps
// run in groups of four, whose key words k[(p & 3) ^ e] are fixed for the
// round. Kept out of line, so that its two callers run the one loop
// (docs/tuning.md). n >= 2.
#if defined(__x86_64__) && !defined(__clang__)
// gcc's second scheduler puts the key xor between z's shifts, delaying one (docs/tuning.md).
[[gnu::optimize("no-schedule-insns2")]]
#endif
[[gnu::noinline]] void
xxtea_encrypt_words(std::uint8_t* v, std::uint32_t n, const KeyWords& key) {
  const std::uint32_t last = n - 1;
  const std::uint32_t groups = last / 4;
  const std::uint32_t rest = last % 4;
  std::uint32_t rounds = 6 + 52 / n;
  std::uint32_t sum = 0;
  std::uint32_t z = load_u32_le(v + 4 * last);
  while (rounds-- > 0) {
    sum += XXTEA_DELTA;
    const std::uint32_t e = (sum >> 2) & 3;
    const std::uint32_t k0 = key.k[e], k1 = key.k[1 ^ e], k2 = key.k[2 ^ e], k3 = key.k[3 ^ e];
    std::uint8_t* w = v;
    std::uint32_t x = load_u32_le(w);  // the word at w, before this round's step
    // Steps p = 0 .. n - 2: the word after is still this round's input.
    auto step = [&](std::uint32_t k) {
      const std::uint32_t y = load_u32_le(w + 4);
      z = x + xxtea_mx(y, z, sum, k);
      store_u32_le(z, w);
      x = y;
      w += 4;
    };
    // clang runs the groups to an end pointer, gcc counts them down (docs/tuning.md).
#if defined(__clang__)
    const std::uint8_t* const groups_end = v + 16 * groups;
    while (w != groups_end) {
#else
    for (std::uint32_t g = groups; g != 0; --g) {
#endif
      step(k0);
      step(k1);
      step(k2);
      step(k3);
    }
    if (rest > 0) step(k0);
    if (rest > 1) step(k1);
    if (rest > 2) step(k2);
    // The last word's neighbour after it is word 0, already changed.
    z = x + xxtea_mx(load_u32_le(v), z, sum, key.k[(last & 3) ^ e]);
    store_u32_le(z, w);
  }
}

// One round of decryption over the n words at v, with the sum of the round:
// step j of the round changes word p = last - j, from p = n - 1 down to 0,
// in groups of four from the last word, as in encryption. y is the word after
// the first one changed (word 0, which the round's last step changes), and
// leaves as the new word 0. With Copying, the round's input is the words at
// src and its output goes to v: the first round of a decryption out of
// place, which so needs no copy of the ciphertext beforehand (see
// decrypt_words). Always inlined, so that the rounds in place are the loop
// they were (docs/tuning.md).
template <bool Copying>
[[gnu::always_inline]] inline void xxtea_decrypt_round(const std::uint8_t* src, std::uint8_t* v,
                                                       std::uint32_t last, std::uint32_t sum,
                                                       std::uint32_t& y, const KeyWords& key) {
  const std::uint32_t groups = last / 4;
  const std::uint32_t rest = last % 4;
  const std::uint32_t e = (sum >> 2) & 3;
  const std::uint32_t k0 = key.k[(last & 3) ^ e], k1 = key.k[((last - 1) & 3) ^ e],
                      k2 = key.k[((last - 2) & 3) ^ e], k3 = key.k[((last - 3) & 3) ^ e];
  std::uint8_t* w = v + 4 * last;
  const std::uint8_t* const groups_end = w - 16 * groups;
  const std::uint8_t* r = Copying ? src + 4 * last : w;  // where the word at w is read
  std::uint32_t x = load_u32_le(r);  // the word at w, before this round's step
  // Steps p = n - 1 .. 1: the word before is still this round's input.
  auto step = [&](std::uint32_t k) {
    const std::uint32_t z = load_u32_le((Copying ? r : w) - 4);
    y = x - xxtea_mx(y, z, sum, k);
    store_u32_le(y, w);
#if defined(__clang__) && defined(__arm__)
    asm volatile("" ::: "memory");  // clang on AArch32: no load above a store, or keys spill
#endif
    x = z;
    w -= 4;
    if (Copying) r -= 4;
  };
  while (w != groups_end) {
    step(k0);
    step(k1);
    step(k2);
    step(k3);
  }
  if (rest > 0) step(k0);
  if (rest > 1) step(k1);
  if (rest > 2) step(k2);
  // Word 0's neighbour before it is the last word, already changed (at v).
  y = x - xxtea_mx(y, load_u32_le(v + 4 * last), sum, key.k[e]);
  store_u32_le(y, v);
}

// Decrypts the n >= 2 words at src into v, or in place when src is v. The
// sum starts at its final value so the rounds run backwards. Written out
// rather than shared with encryption, and inlined into its one caller
// (docs/tuning.md).
void xxtea_decrypt_words(const std::uint8_t* src, std::uint8_t* v, std::uint32_t n,
                         const KeyWords& key) {
  const std::uint32_t last = n - 1;
  std::uint32_t rounds = 6 + 52 / n;
  std::uint32_t sum = rounds * XXTEA_DELTA;
  std::uint32_t y = load_u32_le(src);
  if (src != v) {
    xxtea_decrypt_round<true>(src, v, last, sum, y, key);
    sum -= XXTEA_DELTA;
    --rounds;
  }
  while (rounds-- > 0) {
    xxtea_decrypt_round<false>(v, v, last, sum, y, key);
    sum -= XXTEA_DELTA;
  }
}

// Encrypts or decrypts the len bytes (a positive multiple of 4) at buf in
// place.
[[gnu::noinline]] void encrypt_words(std::uint8_t* buf, std::int32_t len, const KeyWords& key) {
  const auto n = static_cast<std::uint32_t>(len) / 4;
  if (n == 1) {
    encrypt_one_word(buf, key);
  } else {
    xxtea_encrypt_words(buf, n, key);
  }
}

// Decrypts the len bytes (a positive multiple of 4) at in into out, which
// is in or does not overlap it. On x86-64 the first round reads in and
// writes out: a copy first, from in to an out that lies a few bytes above
// it modulo 4 KiB (two heap blocks side by side, or page-aligned buffers
// offset by a header), waits on 4K aliasing between its loads and stores,
// which cost Zen 3 a tenth of the decryption at 64 KiB. Elsewhere the copy
// goes first, and every round runs in place (docs/tuning.md).
[[gnu::noinline]] void decrypt_words(const std::uint8_t* in, std::uint8_t* out, std::int32_t len,
                                     const KeyWords& key) {
  const auto n = static_cast<std::uint32_t>(len) / 4;
#if !defined(__x86_64__)
  if (out != in) std::memcpy(out, in, static_cast<std::size_t>(len));
  in = out;
#endif
  if (n == 1) {
    decrypt_one_word(in, out, key);
  } else {
    xxtea_decrypt_words(in, out, n, key);
  }
}

// Rounds len (0 to INT32_MAX - 3) up to a multiple of 4.
constexpr std::int32_t pad_to_word(std::int32_t len) { return (len + 3) & ~std::int32_t{3}; }

}  // namespace

std::int32_t xxtea_encrypt_buffer(const std::uint8_t* in, std::int32_t in_len,
                                  const std::uint8_t* key, std::int32_t key_len, std::uint8_t* out,
                                  std::int32_t out_cap) {
  if (in_len <= 0 || in == nullptr) return 0;
  if (in_len > INT32_MAX - 3) return CRYPTOR_E_ENCRYPT;
  const std::int32_t padded = pad_to_word(in_len);
  if (out == nullptr) return padded;
  if (out_cap < padded) return CRYPTOR_E_ENCRYPT;
  if (out != in) std::memcpy(out, in, static_cast<std::size_t>(in_len));
  std::memset(out + in_len, 0, static_cast<std::size_t>(padded - in_len));
  KeyWords k;
  key_words(key, key_len, &k);
  encrypt_words(out, padded, k);
  secure_wipe(&k, sizeof k);
  wipe_callee_stack(key_len);
  return padded;
}

std::int32_t xxtea_decrypt_buffer(const std::uint8_t* in, std::int32_t in_len,
                                  const std::uint8_t* key, std::int32_t key_len, std::uint8_t* out,
                                  std::int32_t out_cap) {
  if (in_len <= 0 || in == nullptr) return 0;
  if (in_len % 4 != 0) return CRYPTOR_E_DECRYPT;
  if (out == nullptr) return in_len;
  if (out_cap < in_len) return CRYPTOR_E_DECRYPT;
  KeyWords k;
  key_words(key, key_len, &k);
  decrypt_words(in, out, in_len, k);
  secure_wipe(&k, sizeof k);
  wipe_callee_stack(key_len);
  return in_len;
}

std::int32_t cryptor_encrypt(const std::uint8_t* in, std::int32_t in_len, const std::uint8_t* key,
                             std::int32_t key_len, std::uint8_t* out, std::int32_t out_cap) {
  if (in_len < 0 || in_len > INT32_MAX - 7) return -1;
  const std::int32_t framed = pad_to_word(in_len) + 4;  // cannot overflow: checked above
  if (out == nullptr) return framed;
  if (in == nullptr && in_len > 0) return -1;
  if (out_cap < framed) return -1;
  if (out != in && in_len > 0) std::memcpy(out, in, static_cast<std::size_t>(in_len));
  std::memset(out + in_len, 0, static_cast<std::size_t>(framed - 4 - in_len));
  store_u32_le(static_cast<std::uint32_t>(in_len), out + framed - 4);
  KeyWords k;
  key_words(key, key_len, &k);
  encrypt_words(out, framed, k);  // framed is whole words
  secure_wipe(&k, sizeof k);
  wipe_callee_stack(key_len);
  return framed;
}

std::int32_t frame_length(const std::uint8_t* frame, std::int32_t len) {
  // The trailer decides the result: a length, which the caller learns, or
  // a refusal, which tells a wrong key or damaged data from a right one.
  const auto plain_len = declassify(static_cast<std::int32_t>(load_u32_le(frame + len - 4)));
  if (plain_len < 0 || plain_len > len - 4) return -1;
  return plain_len;
}

std::int32_t frame_length_strict(const std::uint8_t* frame, std::int32_t len) {
  const auto body = static_cast<std::uint32_t>(len - 4);
  const std::uint32_t plain_len = load_u32_le(frame + body);
  const std::uint32_t last = body >= 4 ? load_u32_le(frame + body - 4) : 0;
  // The one decision, which tells a wrong key or damaged data from a right
  // one; once accepted, the length is the result.
  if (declassify(frame_bad_strict(last, plain_len, body)) != 0) return -1;
  return static_cast<std::int32_t>(declassify(plain_len));
}

std::int32_t cryptor_decrypt(const std::uint8_t* in, std::int32_t in_len, const std::uint8_t* key,
                             std::int32_t key_len, std::uint8_t* out, std::int32_t out_cap) {
  const std::int32_t r = xxtea_decrypt_buffer(in, in_len, key, key_len, out, out_cap);
  if (r <= 0 || out == nullptr) return r;
  const std::int32_t plain_len = frame_length(out, r);
  if (plain_len < 0) return CRYPTOR_E_DECRYPT;
  out[plain_len] = 0;
  return plain_len;
}

std::int32_t cryptor_decrypt_strict(const std::uint8_t* in, std::int32_t in_len,
                                    const std::uint8_t* key, std::int32_t key_len,
                                    std::uint8_t* out, std::int32_t out_cap) {
  const std::int32_t r = xxtea_decrypt_buffer(in, in_len, key, key_len, out, out_cap);
  if (r <= 0 || out == nullptr) return r;
  const std::int32_t plain_len = frame_length_strict(out, r);
  if (plain_len < 0) {
    secure_wipe(out, static_cast<std::size_t>(r));
    return CRYPTOR_E_DECRYPT;
  }
  out[plain_len] = 0;
  return plain_len;
}

}  // namespace cryptor
