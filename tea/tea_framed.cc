#include "tea/tea_framed.h"

#include <climits>
#include <cstring>

#include "tea/tea.h"

namespace {

constexpr std::int32_t BLOCK = 8;
constexpr std::int32_t SALT_LEN = 2;
constexpr std::int32_t TAIL_LEN = 7;
// Header, salt and tail: the framing bytes besides the fill.
constexpr std::int32_t OVERHEAD = 1 + SALT_LEN + TAIL_LEN;
// The largest plaintext whose framed size, in_len + 17 with the low three
// bits cleared, still fits a signed 32-bit length.
constexpr std::int32_t MAX_PLAIN_LEN = INT32_MAX - 17;

// The fill generator: a linear congruential generator whose draws are bits
// 16..30 of each new state.
struct Fill {
  std::uint32_t state;
  std::uint32_t draw() {
    state = state * 214013u + 2531011u;
    return (state >> 16) & 0x7FFF;
  }
};

// The encryption side of the chaining: collects stream bytes into block and
// writes each completed block to out.
struct FrameWriter {
  TeaKey key;
  std::uint8_t* out;
  std::uint8_t block[BLOCK];
  std::uint8_t prev_cipher[BLOCK];  // C(i - 1)
  std::uint8_t prev_x[BLOCK];  // X(i - 1)
  std::int32_t pos;

  void put(std::uint8_t byte) {
    block[pos++] = byte;
    if (pos == BLOCK) flush();
  }

  // Takes the body in runs up to the end of the block.
  void put_all(const std::uint8_t* data, std::int32_t len) {
    while (len > 0) {
      const std::int32_t run = len < BLOCK - pos ? len : BLOCK - pos;
      std::memcpy(block + pos, data, static_cast<std::size_t>(run));
      data += run;
      len -= run;
      pos += run;
      if (pos == BLOCK) flush();
    }
  }

  void flush() {
    for (int i = 0; i < BLOCK; ++i)
      block[i] ^= prev_cipher[i];
    tea_encrypt_block(block, &key, out);
    for (int i = 0; i < BLOCK; ++i)
      out[i] ^= prev_x[i];
    std::memcpy(prev_x, block, BLOCK);
    std::memcpy(prev_cipher, out, BLOCK);
    out += BLOCK;
    pos = 0;
  }
};

// The decryption side: walks the stream byte by byte, decrypting the next
// block when the current one is used up. The previous ciphertext block is
// read from in again rather than kept.
struct FrameReader {
  TeaKey key;
  const std::uint8_t* cipher;  // C(i), the block that x comes from
  const std::uint8_t* prev_cipher;  // C(i - 1): eight zeros or the block before cipher
  std::uint8_t x[BLOCK];  // X(i)
  std::int32_t pos;

  std::uint8_t next() {
    if (pos == BLOCK) {
      const std::uint8_t* following = cipher + BLOCK;
      for (int i = 0; i < BLOCK; ++i)
        x[i] ^= following[i];
      tea_decrypt_block(x, &key, x);
      prev_cipher = cipher;
      cipher = following;
      pos = 0;
    }
    const std::uint8_t byte = x[pos] ^ prev_cipher[pos];
    ++pos;
    return byte;
  }
};

constexpr std::uint8_t ZERO_BLOCK[BLOCK] = {};

}  // namespace

std::int32_t tea_framed_size(std::int32_t n) {
  // In unsigned arithmetic so that n outside the contract wraps rather than
  // overflows.
  return static_cast<std::int32_t>((static_cast<std::uint32_t>(n) + 17u) & ~7u);
}

std::int32_t tea_framed_encrypt(const std::uint8_t* in, std::int32_t in_len,
                                const std::uint8_t* key, std::int32_t key_len, std::uint8_t* out) {
  if (in_len < 0 || in_len > MAX_PLAIN_LEN) return -1;
  const std::int32_t framed = tea_framed_size(in_len);
  const auto pad = static_cast<std::uint32_t>(framed - in_len - OVERHEAD);

  FrameWriter w;
  tea_load_key(key, key_len, &w.key);
  w.out = out;
  std::memset(w.prev_cipher, 0, BLOCK);
  std::memset(w.prev_x, 0, BLOCK);
  w.pos = 0;
  // The address of the plaintext, cut to its low 32 bits, is the seed.
  Fill fill{static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(in))};

  w.put(static_cast<std::uint8_t>((fill.draw() & 0xF8) | pad));
  for (std::uint32_t i = 0; i < pad + SALT_LEN; ++i)
    w.put(static_cast<std::uint8_t>(fill.draw() & 0xFF));
  w.put_all(in, in_len);
  for (std::int32_t i = 0; i < TAIL_LEN; ++i)
    w.put(0);
  return framed;
}

std::int32_t tea_framed_decrypt(const std::uint8_t* in, std::int32_t in_len,
                                const std::uint8_t* key, std::int32_t key_len, std::uint8_t* out,
                                std::int32_t out_cap) {
  if (in_len % BLOCK != 0 || in_len < 2 * BLOCK) return -1;

  FrameReader r;
  tea_load_key(key, key_len, &r.key);
  tea_decrypt_block(in, &r.key, r.x);
  const std::int32_t pad = r.x[0] & 7;
  const std::int32_t plain_len = in_len - pad - OVERHEAD;  // in_len >= 16: no overflow
  if (out_cap < plain_len) return -1;
  if (plain_len < 0) return -1;

  r.cipher = in;
  r.prev_cipher = ZERO_BLOCK;
  r.pos = 1 + pad;  // the header and the fill are passed over unread
  for (std::int32_t i = 0; i < SALT_LEN; ++i)
    r.next();
  for (std::int32_t i = 0; i < plain_len; ++i)
    out[i] = r.next();
  // The whole tail is decrypted whatever its bytes, so the time taken does
  // not tell where the first wrong one is.
  std::uint8_t tail = 0;
  for (std::int32_t i = 0; i < TAIL_LEN; ++i)
    tail |= r.next();
  return tail == 0 ? plain_len : 0;
}
