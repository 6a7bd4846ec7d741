// cryptor_encrypt then cryptor_decrypt on data of 0 to 40 bytes under keys of
// 0 to 40 bytes (null and negative-length keys included), at offsets 0 to 3,
// out of place and in place, in exact-size heap buffers. The ciphertext must
// equal the README's frame encrypted by a second reading of XXTEA, and
// decrypt it back; xxtea_encrypt_buffer and xxtea_decrypt_buffer are held to
// the same reading on the zero-padded words.
#include <algorithm>
#include <cstdint>

#include "cryptor/cryptor.h"
#include "fuzz/fuzz_util.h"

using namespace cryptor;  // the library's C++ API

namespace {

using fuzz::Bytes;
using fuzz::FuzzKey;
using fuzz::HeapBytes;

// Decrypts cipher out of place and in place; both must give plain back with
// a zero byte after it.
void check_decrypts(const Bytes& cipher, const Bytes& plain, const FuzzKey& key,
                    std::size_t offset) {
  const std::int32_t t = fuzz::len32(cipher);
  const HeapBytes in(cipher, offset);
  HeapBytes out(cipher.size(), 3 - offset);
  FUZZ_CHECK(cryptor_decrypt(in.data(), t, key.ptr(), key.len(), out.data(), t) ==
             fuzz::len32(plain));
  FUZZ_CHECK(in.bytes() == cipher);
  HeapBytes same(cipher, 3 - offset);
  FUZZ_CHECK(cryptor_decrypt(same.data(), t, key.ptr(), key.len(), same.data(), t) ==
             fuzz::len32(plain));
  for (const HeapBytes* b : {&out, &same}) {
    FUZZ_CHECK(std::equal(plain.begin(), plain.end(), b->data()));
    FUZZ_CHECK(b->data()[plain.size()] == 0);
  }
}

// The words alone: the plaintext zero-padded to R and encrypted as R / 4
// words (two or more), then decrypted back.
void check_words(const Bytes& plain, const FuzzKey& key, std::size_t offset) {
  Bytes padded = plain;
  padded.resize((plain.size() + 3) / 4 * 4, 0);
  const std::int32_t r = fuzz::len32(padded);
  const HeapBytes in(plain, offset);
  HeapBytes out(padded.size(), 3 - offset);
  FUZZ_CHECK(xxtea_encrypt_buffer(in.data(), in.len(), key.ptr(), key.len(), out.data(), r) == r);
  if (r >= 8) {
    auto v = testutil::ref::words_of(padded);
    testutil::ref::btea_encrypt(v, fuzz::cryptor_key(key));
    FUZZ_CHECK(out.bytes() == testutil::ref::bytes_of_words(v));
  }
  FUZZ_CHECK(xxtea_decrypt_buffer(out.data(), r, key.ptr(), key.len(), out.data(), r) == r);
  FUZZ_CHECK(out.bytes() == padded);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const auto offset = in.ConsumeIntegralInRange<std::size_t>(0, 3);
  const FuzzKey key = fuzz::take_key(in, 40);
  Bytes plain = in.ConsumeRemainingBytes<std::uint8_t>();
  if (plain.size() > 40) plain.resize(40);
  const std::int32_t len = fuzz::len32(plain);
  const std::int32_t t = (len + 3) / 4 * 4 + 4;

  const HeapBytes src(plain, offset);
  FUZZ_CHECK(cryptor_encrypt(src.data(), len, key.ptr(), key.len(), nullptr, 0) == t);
  HeapBytes short_out(static_cast<std::size_t>(t - 1), 0);
  short_out.fill(0xA5);
  FUZZ_CHECK(cryptor_encrypt(src.data(), len, key.ptr(), key.len(), short_out.data(), t - 1) == -1);
  FUZZ_CHECK(short_out.bytes() == Bytes(static_cast<std::size_t>(t - 1), 0xA5));

  HeapBytes out(static_cast<std::size_t>(t), 3 - offset);
  FUZZ_CHECK(cryptor_encrypt(src.data(), len, key.ptr(), key.len(), out.data(), t) == t);
  FUZZ_CHECK(src.bytes() == plain);
  const Bytes cipher = out.bytes();
  if (const auto want = testutil::ref::cryptor_ciphertext(plain, fuzz::cryptor_key(key)))
    FUZZ_CHECK(cipher == *want);

  // In place: the plaintext at the start of a buffer of the ciphertext's size.
  HeapBytes same(static_cast<std::size_t>(t), offset);
  std::copy(plain.begin(), plain.end(), same.data());
  FUZZ_CHECK(cryptor_encrypt(same.data(), len, key.ptr(), key.len(), same.data(), t) == t);
  FUZZ_CHECK(same.bytes() == cipher);

  check_decrypts(cipher, plain, key, offset);
  if (len > 0) check_words(plain, key, offset);
  return 0;
}
