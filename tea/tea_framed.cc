#include "tea/tea_framed.h"

#include <climits>
#include <cstring>

#include "base/declassify.h"
#include "base/wipe.h"
#include "include/libcryptor.h"
#include "tea/tea.h"
#include "tea/tea_words.h"

namespace cryptor {

namespace {

constexpr std::int32_t BLOCK = 8;
constexpr std::int32_t SALT_LEN = 2;
constexpr std::int32_t TAIL_LEN = 7;
// Header, salt and tail: the framing bytes besides the fill.
constexpr std::int32_t OVERHEAD = 1 + SALT_LEN + TAIL_LEN;
// The largest plaintext, named once in libcryptor.h: its framed size,
// in_len + 17 with the low three bits cleared, still fits a signed 32-bit
// length.
constexpr std::int32_t MAX_PLAIN_LEN = CRYPTOR_TEA_PLAINTEXT_MAX;
static_assert(MAX_PLAIN_LEN == INT32_MAX - 17);
static_assert(((MAX_PLAIN_LEN + 17) & ~7) == CRYPTOR_TEA_CIPHERTEXT_MAX);

// The fill generator: a linear congruential generator whose draws are bits
// 16..30 of each new state.
struct Fill {
  std::uint32_t state;
  std::uint32_t draw() {
    state = state * 214013u + 2531011u;
    return (state >> 16) & 0x7FFF;
  }
};

TeaWords load_block(const std::uint8_t* p) { return {load_u32_be(p), load_u32_be(p + 4)}; }

void store_block(TeaWords v, std::uint8_t* out) {
  store_u32_be(v.l, out);
  store_u32_be(v.r, out + 4);
}

TeaWords operator^(TeaWords a, TeaWords b) { return {a.l ^ b.l, a.r ^ b.r}; }

// The stream is cut into three ranges: the head (header, fill and salt), the
// plaintext from stream byte start to end, and the zero tail after it. Blocks
// wholly inside the plaintext move as words, in a loop of their own that
// keeps the chaining in registers; the few blocks that straddle a range go
// byte by byte. Which path a block takes depends on lengths only.
struct Ranges {
  std::int32_t start, end;
  bool inside(std::int32_t pos) const { return pos >= start && pos + BLOCK <= end; }
};

}  // namespace

std::int32_t tea_framed_size(std::int32_t n) {
  // In unsigned arithmetic so that n outside the contract wraps rather than
  // overflows.
  return static_cast<std::int32_t>((static_cast<std::uint32_t>(n) + 17u) & ~7u);
}

namespace {

// The framing wipes its TeaKey on every path out; the copies the TEA cycles
// spill lie in the framing's own frame, out of reach of a wipe in that
// frame, so the framing runs one call down and the public function then
// wipes FRAME_STACK bytes of the stack under it: the stack probe of the
// tests found traces without it down to 360 bytes, over the gcc and clang
// builds of every target. The key stays a local of the framing: passed in
// by reference, it could alias out, and gcc reloaded its words after every
// store (1.2 and 2.1 more instructions a byte on 32-bit ARM).
constexpr std::size_t FRAME_STACK = 512;

// Each output block is stored after the input bytes of its stream
// positions are read and before any later one is, so out may also lie
// tea_framed_head(in_len) bytes before in.
// draws holds the fill generator's draws in the order they are taken (the
// header's, the fill's, the salt's), cut to bytes; a null draws seeds the
// generator with the address of the plaintext, cut to its low 32 bits.
[[gnu::noinline]] std::int32_t encrypt_frame(const std::uint8_t* in, std::int32_t in_len,
                                             const std::uint8_t* key, std::int32_t key_len,
                                             const std::uint8_t* draws, std::uint8_t* out) {
  if (in_len < 0 || in_len > MAX_PLAIN_LEN) return -1;
  const std::int32_t framed = tea_framed_size(in_len);
  const std::int32_t pad = framed - in_len - OVERHEAD;

  TeaKey k;
  const ScopedWipe wipe_k(&k, sizeof k);
  tea_load_key(key, key_len, &k);

  const Ranges body{1 + pad + SALT_LEN, 1 + pad + SALT_LEN + in_len};
  std::uint8_t head[TEA_FRAMED_DRAWS] = {};
  if (draws == nullptr) {
    Fill fill{static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(in))};
    for (std::int32_t i = 0; i < body.start; ++i)
      head[i] = static_cast<std::uint8_t>(fill.draw() & 0xFF);
  } else {
    std::memcpy(head, draws, static_cast<std::size_t>(body.start));
  }
  head[0] = static_cast<std::uint8_t>((head[0] & 0xF8) | pad);

  TeaWords prev_cipher{0, 0}, prev_x{0, 0};  // C(i - 1), X(i - 1)
  std::int32_t pos = 0;
  auto put = [&](TeaWords plain) {
    const TeaWords x = plain ^ prev_cipher;
    prev_cipher = tea_encrypt_words(x, k) ^ prev_x;
    prev_x = x;
    store_block(prev_cipher, out + pos);
    pos += BLOCK;
  };
  auto edge = [&] {
    std::uint8_t bytes[BLOCK];
    for (std::int32_t i = 0; i < BLOCK; ++i) {
      const std::int32_t at = pos + i;
      bytes[i] = at < body.start ? head[at] : at < body.end ? in[at - body.start] : 0;
    }
    return load_block(bytes);
  };
  while (pos < framed) {
    if (!body.inside(pos)) {
      put(edge());
      continue;
    }
    // The run of blocks wholly inside the plaintext, on pointers alone.
    const std::int32_t run = (body.end - pos) / BLOCK;
    const std::uint8_t* src = in + (pos - body.start);
    const std::uint8_t* const src_end = src + run * BLOCK;
    for (std::uint8_t* dst = out + pos; src != src_end; src += BLOCK, dst += BLOCK) {
      const TeaWords x = load_block(src) ^ prev_cipher;
      prev_cipher = tea_encrypt_words(x, k) ^ prev_x;
      prev_x = x;
      store_block(prev_cipher, dst);
    }
    pos += run * BLOCK;
  }
  return framed;
}

// The plaintext of stream position p, in block i, goes to out + p - (3 +
// pad) once C(i - 1) and C(i) are read. With out 8 or more bytes before in,
// that store lands below C(i), the first block read again, so the two may
// share one buffer.
[[gnu::noinline]] std::int32_t decrypt_frame(const std::uint8_t* in, std::int32_t in_len,
                                             const std::uint8_t* key, std::int32_t key_len,
                                             std::uint8_t* out, std::int32_t out_cap) {
  if (in_len % BLOCK != 0 || in_len < 2 * BLOCK) return -1;

  TeaKey k;
  const ScopedWipe wipe_k(&k, sizeof k);
  tea_load_key(key, key_len, &k);

  // Block 0 is X(0) itself: C(-1) and X(-1) are zero.
  TeaWords x = tea_decrypt_words(load_block(in), k);
  // The fill count sets where the plaintext lies, and so the result's
  // length, which tells it anyway.
  const auto pad = declassify(static_cast<std::int32_t>(x.l >> 24 & 7));
  const std::int32_t plain_len = in_len - pad - OVERHEAD;  // in_len >= 16: no overflow
  if (plain_len < 0) return TEA_FRAMED_E_HEAD;
  if (out_cap < plain_len) return TEA_FRAMED_E_SPACE;

  // The header and the fill are passed over unread; the salt is not checked.
  const Ranges body{1 + pad + SALT_LEN, 1 + pad + SALT_LEN + plain_len};
  // The whole tail is decrypted whatever its bytes, so the time taken does
  // not tell where the first wrong one is.
  std::uint8_t tail = 0;
  std::int32_t pos = 0;  // the block whose X(i) is x
  auto put_edge = [&](TeaWords plain) {
    std::uint8_t bytes[BLOCK];
    store_block(plain, bytes);
    for (std::int32_t i = 0; i < BLOCK; ++i) {
      const std::int32_t at = pos + i;
      if (at >= body.end) {
        tail |= bytes[i];
      } else if (at >= body.start) {
        out[at - body.start] = bytes[i];
      }
    }
  };
  // Moves to the next block and returns its P(i) = X(i) ^ C(i - 1).
  auto advance = [&] {
    const TeaWords prev_cipher = load_block(in + pos);
    pos += BLOCK;
    x = tea_decrypt_words(load_block(in + pos) ^ x, k);
    return x ^ prev_cipher;
  };
  put_edge(x);  // block 0 is the head: C(-1) is zero
  while (pos + BLOCK < in_len) {
    if (!body.inside(pos + BLOCK)) {
      put_edge(advance());
      continue;
    }
    // The run of blocks wholly inside the plaintext, on pointers alone.
    const std::int32_t run = (body.end - pos) / BLOCK - 1;
    const std::uint8_t* cipher = in + pos;  // C(i - 1)
    const std::uint8_t* const cipher_end = cipher + run * BLOCK;
    for (std::uint8_t* dst = out + (pos + BLOCK - body.start); cipher != cipher_end;
         cipher += BLOCK, dst += BLOCK) {
      x = tea_decrypt_words(load_block(cipher + BLOCK) ^ x, k);
      store_block(x ^ load_block(cipher), dst);
    }
    pos += run * BLOCK;
  }
  // The zero tail decides the result: a wrong key or damaged data is told
  // from a right one, after the same work for both.
  return declassify(tail) == 0 ? plain_len : TEA_FRAMED_E_TAIL;
}

}  // namespace

std::int32_t tea_framed_encrypt(const std::uint8_t* in, std::int32_t in_len,
                                const std::uint8_t* key, std::int32_t key_len, std::uint8_t* out) {
  const std::int32_t n = encrypt_frame(in, in_len, key, key_len, nullptr, out);
  secure_wipe_stack<FRAME_STACK>();
  return n;
}

std::int32_t tea_framed_encrypt_drawn(const std::uint8_t* in, std::int32_t in_len,
                                      const std::uint8_t* key, std::int32_t key_len,
                                      const std::uint8_t draws[TEA_FRAMED_DRAWS],
                                      std::uint8_t* out) {
  const std::int32_t n = encrypt_frame(in, in_len, key, key_len, draws, out);
  secure_wipe_stack<FRAME_STACK>();
  return n;
}

std::int32_t tea_framed_head(std::int32_t n) { return tea_framed_size(n) - n - TAIL_LEN; }

std::int32_t tea_framed_encrypt_in_place(std::uint8_t* buf, std::int32_t in_len,
                                         const std::uint8_t* key, std::int32_t key_len,
                                         const std::uint8_t* draws) {
  if (in_len < 0 || in_len > MAX_PLAIN_LEN) return -1;
  const std::int32_t n =
      encrypt_frame(buf + tea_framed_head(in_len), in_len, key, key_len, draws, buf);
  secure_wipe_stack<FRAME_STACK>();
  return n;
}

std::int32_t tea_framed_decrypt_checked(const std::uint8_t* in, std::int32_t in_len,
                                        const std::uint8_t* key, std::int32_t key_len,
                                        std::uint8_t* out, std::int32_t out_cap) {
  const std::int32_t n = decrypt_frame(in, in_len, key, key_len, out, out_cap);
  secure_wipe_stack<FRAME_STACK>();
  return n;
}

std::int32_t tea_framed_decrypt(const std::uint8_t* in, std::int32_t in_len,
                                const std::uint8_t* key, std::int32_t key_len, std::uint8_t* out,
                                std::int32_t out_cap) {
  const std::int32_t n = tea_framed_decrypt_checked(in, in_len, key, key_len, out, out_cap);
  if (n == TEA_FRAMED_E_TAIL) return 0;
  return n < 0 ? -1 : n;
}

}  // namespace cryptor
