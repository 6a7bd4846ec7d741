// cryptor_decrypt on arbitrary ciphertext, key and capacity, in place and
// out of place, in exact-size heap buffers at offsets 0 to 3. The result must
// be the one the header documents for that input, the output must hold what
// the README's frame says (checked against a second reading of XXTEA), no
// byte past the ciphertext may change, and a success must survive
// re-encryption. Half the inputs are genuine ciphertexts with at most one
// damaged byte, so the success paths are reached too. cryptor_decrypt_strict
// runs on the same input beside it: it must agree wherever the frame is one
// that cryptor_encrypt writes, and refuse with a wiped output elsewhere.
#include <algorithm>
#include <cstdint>

#include "cryptor/cryptor.h"
#include "fuzz/fuzz_util.h"

using namespace cryptor;  // the library's C++ API

namespace {

using fuzz::Bytes;
using fuzz::FuzzKey;
using fuzz::HeapBytes;

constexpr std::uint8_t UNTOUCHED = 0xA5;

enum class Out { separate, in_place, size_query };

// The ciphertext of plain under key, made by the library (its agreement with
// the reference is the round-trip target's job).
Bytes encrypt(const Bytes& plain, const FuzzKey& key) {
  Bytes out(plain.size() + 8);
  const std::int32_t n = cryptor_encrypt(plain.data(), fuzz::len32(plain), key.ptr(), key.len(),
                                         out.data(), fuzz::len32(out));
  FUZZ_CHECK(n == static_cast<std::int32_t>((plain.size() + 3) / 4 * 4 + 4));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

// A success gives the plaintext back: its ciphertext decrypts to it again.
void check_reencrypts(const Bytes& plain, const FuzzKey& key) {
  const HeapBytes cipher(encrypt(plain, key), 1);
  HeapBytes again(static_cast<std::size_t>(cipher.len()), 3);
  FUZZ_CHECK(cryptor_decrypt(cipher.data(), cipher.len(), key.ptr(), key.len(), again.data(),
                             again.len()) == fuzz::len32(plain));
  FUZZ_CHECK(std::equal(plain.begin(), plain.end(), again.data()));
}

// The strict decrypt of cipher (whole words, at least one) beside the frame
// it decrypts to: a success exactly when the trailer is within 3 of the body
// length (0 for an empty body) with zeros between it and the plaintext, and
// then the lenient decrypt's output; otherwise an error and a zeroed output.
void check_strict(const Bytes& cipher, const FuzzKey& key, const Bytes& frame, bool in_place) {
  const std::int32_t len = fuzz::len32(cipher);
  const std::int64_t body = len - 4;
  const auto trailer = static_cast<std::int64_t>(testutil::ref::get_le(frame.data() + body));
  bool canonical = body == 0 ? trailer == 0 : trailer >= body - 3 && trailer <= body;
  for (std::int64_t i = trailer; canonical && i < body; ++i)
    canonical = frame[static_cast<std::size_t>(i)] == 0;
  HeapBytes input(cipher, 2);
  HeapBytes separate(cipher.size(), 1);
  std::uint8_t* out = in_place ? input.data() : separate.data();
  const std::int32_t r = cryptor_decrypt_strict(input.data(), len, key.ptr(), key.len(), out, len);
  const Bytes got = in_place ? input.bytes() : separate.bytes();
  if (canonical) {
    FUZZ_CHECK(r == trailer);
    Bytes want = frame;
    want[static_cast<std::size_t>(trailer)] = 0;
    FUZZ_CHECK(got == want);
  } else {
    FUZZ_CHECK(r == CRYPTOR_E_DECRYPT);
    FUZZ_CHECK(got == Bytes(cipher.size(), 0));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const bool genuine = in.ConsumeBool();
  const auto out_kind = static_cast<Out>(in.ConsumeIntegralInRange<int>(0, 2));
  const auto offset = in.ConsumeIntegralInRange<std::size_t>(0, 3);
  const int cap_delta = in.ConsumeIntegralInRange<int>(-5, 5);
  const auto damage_at = in.ConsumeIntegral<std::uint16_t>();
  const auto damage = in.ConsumeIntegral<std::uint8_t>();
  const FuzzKey key = fuzz::take_key(in, 40);
  const Bytes rest = in.ConsumeRemainingBytes<std::uint8_t>();
  Bytes cipher = rest;
  if (genuine) {
    cipher = encrypt(rest, key);
    cipher[damage_at % cipher.size()] ^= damage;
  }
  const std::int32_t len = fuzz::len32(cipher);

  // The buffers: the ciphertext at an odd address, and the output of exactly
  // out_cap bytes (or the ciphertext's own buffer, with out_cap at most its
  // length or a few bytes beyond, which decryption must not use).
  HeapBytes input(cipher, offset);
  const std::int32_t out_cap = len + cap_delta < 0 ? 0 : len + cap_delta;
  HeapBytes separate(static_cast<std::size_t>(out_cap), 3 - offset);
  separate.fill(UNTOUCHED);
  std::uint8_t* out = nullptr;
  if (out_kind == Out::separate) out = separate.data();
  if (out_kind == Out::in_place) out = input.data();
  const Bytes out_before = out_kind == Out::in_place ? input.bytes() : separate.bytes();

  const std::int32_t r = cryptor_decrypt(input.data(), len, key.ptr(), key.len(), out, out_cap);
  const Bytes out_after = out_kind == Out::in_place ? input.bytes() : separate.bytes();
  if (out_kind != Out::in_place) FUZZ_CHECK(input.bytes() == cipher);

  // The checks in the header's order: each rejection writes nothing.
  if (len == 0 || len % 4 != 0 || out == nullptr || out_cap < len) {
    const std::int32_t want = len == 0         ? 0
                              : len % 4 != 0   ? CRYPTOR_E_DECRYPT
                              : out == nullptr ? len
                                               : CRYPTOR_E_DECRYPT;
    FUZZ_CHECK(r == want);
    FUZZ_CHECK(out_after == out_before);
    return 0;
  }

  // The frame: from the reference where it reads the input (two words or
  // more), from the output for the single word, whose mixing is the
  // cryptor's own. Decryption writes the frame and, on success, a zero
  // byte after the plaintext; nothing past the ciphertext's length.
  const Bytes frame = len >= 8 ? testutil::ref::cryptor_frame(cipher, fuzz::cryptor_key(key))
                               : Bytes(out_after.begin(), out_after.begin() + 4);
  const auto trailer = static_cast<std::int32_t>(testutil::ref::get_le(frame.data() + len - 4));
  const bool ok = trailer >= 0 && trailer <= len - 4;
  FUZZ_CHECK(r == (ok ? trailer : CRYPTOR_E_DECRYPT));
  Bytes want = frame;
  if (ok) want[static_cast<std::size_t>(trailer)] = 0;
  FUZZ_CHECK(std::equal(want.begin(), want.end(), out_after.begin()));
  FUZZ_CHECK(std::equal(out_after.begin() + len, out_after.end(), out_before.begin() + len));
  if (genuine && damage == 0) {
    FUZZ_CHECK(ok && trailer == fuzz::len32(rest));
    FUZZ_CHECK(std::equal(rest.begin(), rest.end(), out_after.begin()));
  }

  if (ok) check_reencrypts(Bytes(frame.begin(), frame.begin() + trailer), key);
  check_strict(cipher, key, frame, out_kind == Out::in_place);
  return 0;
}
