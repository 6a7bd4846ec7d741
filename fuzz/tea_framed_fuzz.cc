// The TEA framed format. tea_framed_decrypt on arbitrary ciphertext (or a
// genuine one with at most one damaged byte), key and capacity, in
// exact-size heap buffers: the result and the output must be what a second
// reading of the chained TEA makes of the stream, and out must stay untouched
// where the header says so. And the round trip: the ciphertext of the same
// bytes must be the stream the header describes (fill generator seeded with
// the plaintext's address), encrypted; it must decrypt to them.
#include <algorithm>
#include <cstdint>

#include "fuzz/fuzz_util.h"
#include "tea/tea_framed.h"

using namespace cryptor;  // the library's C++ API

namespace {

using fuzz::Bytes;
using fuzz::FuzzKey;
using fuzz::HeapBytes;

constexpr std::uint8_t UNTOUCHED = 0xA5;

// The key bytes that count: none for a null or negative-length key.
Bytes effective(const FuzzKey& key) { return key.empty() ? Bytes{} : key.bytes; }

Bytes encrypt(const HeapBytes& plain, const FuzzKey& key) {
  HeapBytes out(static_cast<std::size_t>(tea_framed_size(plain.len())), 0);
  FUZZ_CHECK(tea_framed_encrypt(plain.data(), plain.len(), key.ptr(), key.len(), out.data()) ==
             out.len());
  return out.bytes();
}

// The plaintext stream the header describes for plain at its address.
Bytes expected_stream(const HeapBytes& plain) {
  const Bytes body = plain.bytes();
  const std::size_t framed = (body.size() + 17) / 8 * 8;
  const auto pad = static_cast<std::uint8_t>(framed - body.size() - 10);
  auto state = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(plain.data()));
  auto draw = [&state] {
    state = state * 214013u + 2531011u;
    return static_cast<std::uint8_t>((state >> 16) & 0x7FFF);
  };
  Bytes stream{static_cast<std::uint8_t>((draw() & 0xF8) | pad)};
  for (int i = 0; i < pad + 2; ++i)
    stream.push_back(draw());
  stream.insert(stream.end(), body.begin(), body.end());
  stream.resize(framed, 0);
  return stream;
}

// The stream behind a ciphertext of whole blocks, by the second reading.
Bytes stream_of(const Bytes& cipher, const FuzzKey& key) {
  return testutil::ref::tea_unchain(cipher.data(), cipher.size(),
                                    testutil::ref::tea_key(effective(key)));
}

void check_round_trip(const HeapBytes& plain, const FuzzKey& key) {
  const Bytes cipher = encrypt(plain, key);
  FUZZ_CHECK(stream_of(cipher, key) == expected_stream(plain));
  FUZZ_CHECK(encrypt(plain, key) == cipher);
  const HeapBytes in(cipher, 1);
  HeapBytes back(static_cast<std::size_t>(plain.len()), 2);
  FUZZ_CHECK(tea_framed_decrypt(in.data(), in.len(), key.ptr(), key.len(), back.data(),
                                back.len()) == plain.len());
  FUZZ_CHECK(back.bytes() == plain.bytes());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const bool genuine = in.ConsumeBool();
  const auto offset = in.ConsumeIntegralInRange<std::size_t>(0, 3);
  const int cap_delta = in.ConsumeIntegralInRange<int>(-9, 2);
  const auto damage_at = in.ConsumeIntegral<std::uint16_t>();
  const auto damage = in.ConsumeIntegral<std::uint8_t>();
  const FuzzKey key = fuzz::take_key(in, 24);
  const HeapBytes rest(in.ConsumeRemainingBytes<std::uint8_t>(), offset);
  check_round_trip(rest, key);

  Bytes cipher = genuine ? encrypt(rest, key) : rest.bytes();
  if (genuine) cipher[damage_at % cipher.size()] ^= damage;
  const HeapBytes input(cipher, 3 - offset);
  const std::int32_t len = input.len();
  const std::int32_t out_cap = std::max(0, len - 10 + cap_delta);
  HeapBytes out(static_cast<std::size_t>(out_cap), offset);
  out.fill(UNTOUCHED);
  const std::int32_t r =
      tea_framed_decrypt(input.data(), len, key.ptr(), key.len(), out.data(), out_cap);
  FUZZ_CHECK(input.bytes() == cipher);
  const Bytes untouched(static_cast<std::size_t>(out_cap), UNTOUCHED);

  if (len % 8 != 0 || len < 16) {
    FUZZ_CHECK(r == -1 && out.bytes() == untouched);
    return 0;
  }
  const Bytes stream = stream_of(cipher, key);
  const int pad = stream[0] & 7;
  const std::int32_t plain_len = len - pad - 10;
  if (out_cap < plain_len || plain_len < 0) {
    FUZZ_CHECK(r == -1 && out.bytes() == untouched);
    return 0;
  }
  const bool tail_ok = std::all_of(stream.end() - 7, stream.end(), [](auto b) { return b == 0; });
  FUZZ_CHECK(r == (tail_ok ? plain_len : 0));
  const auto body = stream.begin() + 3 + pad;
  FUZZ_CHECK(std::equal(body, body + plain_len, out.data()));
  FUZZ_CHECK(std::all_of(out.data() + plain_len, out.data() + out_cap,
                         [](auto b) { return b == UNTOUCHED; }));
  if (genuine && damage == 0)
    FUZZ_CHECK(r == rest.len() && out.bytes().size() >= rest.bytes().size());
  return 0;
}
