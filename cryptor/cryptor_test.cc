/*
 * Tests the frame functions and the bare word functions beneath them, first against known answers
 * from a data file and then against each other. The small helpers encrypt and decrypt whole byte
 * vectors, and several tests build a frame by hand, encrypt it with the word function and give it
 * to a frame decrypt, which reaches trailers and padding that cryptor_encrypt does not write.
 * Output buffers are mostly prefilled with a non-zero byte, so a byte that was never written, or
 * was written where it should not be, shows up. Tests with random data put the generator's seed in
 * the failure trace. The last test looks at the stack after a call for remains of the key.
 */
#include "cryptor/cryptor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "testutil/hex.h"
#include "testutil/rng.h"
#include "testutil/stack_probe.h"

using namespace cryptor;  // the library's C++ API

namespace {

using testutil::bytes_of;
using testutil::from_hex;
using testutil::leave_on_stack;
using testutil::stack_after;
using testutil::stack_traces;
using testutil::to_hex;
using Bytes = std::vector<std::uint8_t>;

// The API takes lengths as int32, so the cast holds only for vectors of at most INT32_MAX bytes.
// The largest ones here are a little over 1 MiB.
std::int32_t len_of(const Bytes& b) { return static_cast<std::int32_t>(b.size()); }

// data() of an empty vector may or may not be null. This pins it to null, so an empty key or input
// reaches the API as a null pointer with length 0 under any standard library.
const std::uint8_t* ptr_or_null(const Bytes& b) { return b.empty() ? nullptr : b.data(); }

// One line of the vector file, with its hex fields decoded.
struct Vector {
  std::string kind;  // "frame": cryptor_encrypt; "words": xxtea_encrypt_buffer
  // For "words" vectors cipher is plain padded to whole words and encrypted, with no trailer. For
  // "frame" vectors it includes the encrypted trailer word.
  Bytes key, plain, cipher;
};

// The known answers come from xxtea-node (see testdata/make_vectors.js).
std::vector<Vector> load_vectors() {
  // CRYPTOR_TESTDATA_DIR has to be a string literal, since it is joined to the file name at
  // compile time. A file that does not open gives no lines and so an empty list, which the size
  // check in the calling test reports.
  std::ifstream file(CRYPTOR_TESTDATA_DIR "/xxtea_vectors.txt");
  std::vector<Vector> out;
  std::string line;
  // An empty field is written as "-" because the stream extraction below splits on white space: a
  // field that was really empty would vanish and shift the later ones to the left.
  auto field = [](const std::string& s) { return s == "-" ? Bytes{} : from_hex(s); };
  while (std::getline(file, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string kind, key, plain, cipher;
    fields >> kind >> key >> plain >> cipher;
    out.push_back({kind, field(key), field(plain), field(cipher)});
  }
  return out;
}

// The output starts dirty, so the zero padding has to be written, not found.
constexpr std::uint8_t DIRTY = 0xA5;

// Eight spare bytes always hold the frame, which adds at most 3 bytes of padding and 4 of trailer.
// The returned vector is cut to the frame's real length, so callers can compare sizes as well as
// bytes.
Bytes encrypt(const Bytes& plain, const Bytes& key) {
  Bytes out(plain.size() + 8, DIRTY);
  const std::int32_t n = cryptor_encrypt(plain.data(), len_of(plain), ptr_or_null(key), len_of(key),
                                         out.data(), len_of(out));
  // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that returns
  // a value. The max below then keeps a negative code from turning into a huge size, and a failed
  // call returns an empty vector.
  EXPECT_GT(n, 0);
  out.resize(static_cast<std::size_t>(std::max(n, 0)));
  return out;
}

// Decrypts and returns the plaintext; the result code goes to *result.
Bytes decrypt(const Bytes& cipher, const Bytes& key, std::int32_t* result) {
  // The extra byte keeps the vector non-empty even for an empty cipher. Otherwise data() could be
  // null, and a null output turns the call into a size query.
  Bytes out(cipher.size() + 1);
  *result = cryptor_decrypt(cipher.data(), len_of(cipher), ptr_or_null(key), len_of(key),
                            out.data(), len_of(out));
  // An error code becomes an empty vector, which looks the same as an empty plaintext; callers
  // tell the two apart by *result.
  out.resize(static_cast<std::size_t>(std::max(*result, 0)));
  return out;
}

TEST(Cryptor, MatchesIndependentXxtea) {
  const auto vectors = load_vectors();
  // Without a lower bound on the count, a missing or cut-off file would let the loop below pass
  // with little or nothing checked.
  ASSERT_GT(vectors.size(), 300u) << "vector file missing or short";
  for (const auto& v : vectors) {
    SCOPED_TRACE(v.kind + " key " + to_hex(v.key) + " plain " + to_hex(v.plain));
    if (v.kind == "frame") {
      EXPECT_EQ(to_hex(encrypt(v.plain, v.key)), to_hex(v.cipher));
      std::int32_t result = 0;
      EXPECT_EQ(to_hex(decrypt(v.cipher, v.key, &result)), to_hex(v.plain));
      EXPECT_EQ(result, len_of(v.plain));
    } else {
      // A kind other than the two known ones ends the test, so a new kind in the file cannot be
      // run through the wrong function unnoticed.
      ASSERT_EQ(v.kind, "words");
      // The capacity is exactly the expected length, so the call also proves that it needs no room
      // beyond its result.
      Bytes out(v.cipher.size(), DIRTY);
      EXPECT_EQ(xxtea_encrypt_buffer(v.plain.data(), len_of(v.plain), ptr_or_null(v.key),
                                     len_of(v.key), out.data(), len_of(out)),
                len_of(v.cipher));
      EXPECT_EQ(to_hex(out), to_hex(v.cipher));
      // The word format records no length, so decryption returns the padded size and the padding
      // stays visible. The expected bytes are therefore the plaintext with zeros up to a whole
      // word: 5 bytes come back as 8.
      Bytes padded = v.plain;
      padded.resize(v.cipher.size(), 0);
      EXPECT_EQ(xxtea_decrypt_buffer(out.data(), len_of(out), ptr_or_null(v.key), len_of(v.key),
                                     out.data(), len_of(out)),
                len_of(out));
      EXPECT_EQ(to_hex(out), to_hex(padded));
    }
  }
}

TEST(Cryptor, FrameBeforeEncryption) {
  // "abcde", zero padding to 8, then the trailer 5 little-endian.
  const Bytes key = bytes_of("frame key");
  // Undoing only the word encryption lays the frame bare, trailer included: 5 bytes are padded to
  // 8, and 4 bytes of trailer make 12.
  Bytes cipher = encrypt(bytes_of("abcde"), key);
  ASSERT_EQ(cipher.size(), 12u);
  EXPECT_EQ(xxtea_decrypt_buffer(cipher.data(), 12, key.data(), len_of(key), cipher.data(), 12),
            12);
  EXPECT_EQ(to_hex(cipher), "616263646500000005000000");
}

TEST(Cryptor, RoundTripsEveryLengthInAndOutOfPlace) {
  testutil::Rng rng;
  SCOPED_TRACE(rng.seed_note());
  std::vector<std::int32_t> lengths;
  // Every length up to 300 covers each remainder modulo 4 many times over, and with it each amount
  // of padding from 0 to 3 bytes.
  for (std::int32_t n = 0; n <= 300; ++n)
    lengths.push_back(n);
  for (std::int32_t n : {4093, 65536, 1 << 20, (1 << 20) + 3})
    lengths.push_back(n);
  for (std::int32_t len : lengths) {
    SCOPED_TRACE(len);
    const Bytes plain = rng.bytes(static_cast<std::size_t>(len));
    const Bytes key = rng.bytes(rng.below(40));
    // The size expected of a frame: round up to whole words, then add the trailer word. A len of 5
    // gives 8 + 4 = 12, and a len of 0 gives 4.
    const std::int32_t framed = (len + 3) / 4 * 4 + 4;

    // A null output makes this a size query, which has to name the same size as the real call that
    // follows.
    EXPECT_EQ(cryptor_encrypt(plain.data(), len, key.data(), len_of(key), nullptr, 0), framed);
    const Bytes apart = encrypt(plain, key);
    ASSERT_EQ(len_of(apart), framed);

    // In place, the buffer has to be grown to the framed size first, because the output is 4 to 7
    // bytes longer than the plaintext.
    Bytes in_place = plain;
    in_place.resize(static_cast<std::size_t>(framed));
    ASSERT_EQ(
        cryptor_encrypt(in_place.data(), len, key.data(), len_of(key), in_place.data(), framed),
        framed);
    EXPECT_TRUE(in_place == apart);

    Bytes out(apart.size(), 0xAA);
    ASSERT_EQ(cryptor_decrypt(apart.data(), framed, key.data(), len_of(key), out.data(), framed),
              len);
    EXPECT_TRUE(std::equal(plain.begin(), plain.end(), out.begin()));
    // The index is in range because the trailer word always follows the plaintext. When len is a
    // multiple of 4 this position held the trailer's low byte, such as 8 for a len of 8, so the
    // zero has to be written over it.
    EXPECT_EQ(out[static_cast<std::size_t>(len)], 0) << "zero byte after the plaintext";

    // The ciphertext made in place is now decrypted in place, so the buffer goes through both
    // directions without a second copy.
    ASSERT_EQ(
        cryptor_decrypt(in_place.data(), framed, key.data(), len_of(key), in_place.data(), framed),
        len);
    EXPECT_TRUE(std::equal(plain.begin(), plain.end(), in_place.begin()));
  }
}

// Inputs and outputs at every offset from a word boundary give the same bytes.
TEST(Cryptor, AnyAlignment) {
  testutil::Rng rng;
  SCOPED_TRACE(rng.seed_note());
  for (std::int32_t len : {0, 1, 5, 8, 13, 64, 205}) {
    const Bytes plain = rng.bytes(static_cast<std::size_t>(len));
    // Even lengths take a 16-byte key, used as it is, and odd ones a 23-byte key, which is hashed,
    // so misaligned key reads are tried on both paths.
    const Bytes key_bytes = rng.bytes(len % 2 == 0 ? 16 : 23);
    const Bytes expected = encrypt(plain, key_bytes);
    const auto framed = len_of(expected);
    for (std::size_t offset = 1; offset <= 3; ++offset) {
      SCOPED_TRACE(testing::Message() << "len " << len << " offset " << offset);
      // The key and the output sit at 4 - offset, so that input and output are usually misaligned
      // by different amounts: 1 against 3, 2 against 2, 3 against 1. Code that aligned one pointer
      // and assumed the other followed would fail here.
      testutil::Misaligned in(plain, offset), key(key_bytes, 4 - offset);
      testutil::Misaligned out(Bytes(expected.size()), 4 - offset);
      ASSERT_EQ(cryptor_encrypt(in.data(), len, key.data(), len_of(key_bytes), out.data(), framed),
                framed);
      EXPECT_TRUE(std::equal(expected.begin(), expected.end(), out.data()));
      // Decrypts in place, at an address that is itself off a word boundary.
      ASSERT_EQ(
          cryptor_decrypt(out.data(), framed, key.data(), len_of(key_bytes), out.data(), framed),
          len);
      EXPECT_TRUE(std::equal(plain.begin(), plain.end(), out.data()));

      // The word functions return 0 for an empty input and write nothing, so there is no output to
      // compare.
      if (len == 0) continue;
      const std::int32_t padded = (len + 3) / 4 * 4;
      // The expected words come from the same function on ordinary vectors, so only the alignment
      // differs between the two results. The size is the padded length without a trailer, 8 for a
      // len of 5.
      Bytes words(static_cast<std::size_t>(padded));
      ASSERT_EQ(xxtea_encrypt_buffer(plain.data(), len, key_bytes.data(), len_of(key_bytes),
                                     words.data(), padded),
                padded);
      ASSERT_EQ(
          xxtea_encrypt_buffer(in.data(), len, key.data(), len_of(key_bytes), out.data(), padded),
          padded);
      EXPECT_TRUE(std::equal(words.begin(), words.end(), out.data()));
      ASSERT_EQ(xxtea_decrypt_buffer(out.data(), padded, key.data(), len_of(key_bytes), out.data(),
                                     padded),
                padded);
      // Compares only the first len bytes; the zero padding up to the padded length follows them
      // in the output.
      EXPECT_TRUE(std::equal(plain.begin(), plain.end(), out.data()));
    }
  }
}

// A rejected call writes nothing; a successful one nothing past its result.
// Each row calls one function on a 32-byte input with a canary-filled output.
enum class Fn { XxteaEncrypt, XxteaDecrypt, Encrypt, Decrypt };
// One call and the code or length it has to return. The flags replace a pointer by null while the
// lengths stay as given. FailureTable passes a 32-byte input and a 40-byte output, so in_len and
// out_cap must stay within those in any new row.
struct FailureCase {
  const char* name;
  Fn fn;
  std::int32_t in_len;
  bool null_in, null_out;
  std::int32_t out_cap;
  std::int32_t expected;
};
// Most rows use 5 bytes, which pad to 8 and frame to 12, so capacities of 7 and 11 are one short.
// Where two conditions meet, the row fixes which test comes first: a null input with a null output
// gives 0 and not a size, and a length of 6 is refused even as a size query.
constexpr FailureCase FAILURES[] = {
    // xxtea_encrypt_buffer, in the order of its tests.
    {"enc: zero length", Fn::XxteaEncrypt, 0, false, false, 32, 0},
    {"enc: negative length", Fn::XxteaEncrypt, -4, false, false, 32, 0},
    {"enc: null input", Fn::XxteaEncrypt, 8, true, false, 32, 0},
    {"enc: null input before null output", Fn::XxteaEncrypt, 8, true, true, 0, 0},
    {"enc: size query", Fn::XxteaEncrypt, 5, false, true, 0, 8},
    {"enc: capacity below padded", Fn::XxteaEncrypt, 5, false, false, 7, CRYPTOR_E_ENCRYPT},
    {"enc: capacity exact", Fn::XxteaEncrypt, 5, false, false, 8, 8},
    {"enc: one word", Fn::XxteaEncrypt, 3, false, false, 4, 4},
    // xxtea_decrypt_buffer.
    {"dec: zero length", Fn::XxteaDecrypt, 0, false, false, 32, 0},
    {"dec: negative length", Fn::XxteaDecrypt, -8, false, false, 32, 0},
    {"dec: null input", Fn::XxteaDecrypt, 8, true, false, 32, 0},
    {"dec: not whole words", Fn::XxteaDecrypt, 6, false, false, 32, CRYPTOR_E_DECRYPT},
    {"dec: not whole words, size query", Fn::XxteaDecrypt, 6, false, true, 0, CRYPTOR_E_DECRYPT},
    {"dec: size query", Fn::XxteaDecrypt, 8, false, true, 0, 8},
    {"dec: capacity below length", Fn::XxteaDecrypt, 8, false, false, 7, CRYPTOR_E_DECRYPT},
    {"dec: capacity exact", Fn::XxteaDecrypt, 8, false, false, 8, 8},
    // cryptor_encrypt.
    {"frame: size query of nothing", Fn::Encrypt, 0, true, true, 0, 4},
    {"frame: size query", Fn::Encrypt, 5, false, true, 0, 12},
    {"frame: capacity one short", Fn::Encrypt, 5, false, false, 11, -1},
    {"frame: capacity exact", Fn::Encrypt, 5, false, false, 12, 12},
    {"frame: one to four bytes", Fn::Encrypt, 4, false, false, 8, 8},
    {"frame: empty plaintext", Fn::Encrypt, 0, false, false, 4, 4},
    {"frame: empty plaintext, null input", Fn::Encrypt, 0, true, false, 4, 4},
    {"frame: negative length", Fn::Encrypt, -1, false, false, 32, -1},
    {"frame: negative length, size query", Fn::Encrypt, -1, false, true, 0, -1},
    {"frame: null input with a length", Fn::Encrypt, 5, true, false, 32, -1},
    // cryptor_decrypt: the tests of xxtea_decrypt_buffer come first.
    {"unframe: zero length", Fn::Decrypt, 0, false, false, 32, 0},
    {"unframe: null input", Fn::Decrypt, 8, true, false, 32, 0},
    {"unframe: not whole words, size query", Fn::Decrypt, 6, false, true, 0, CRYPTOR_E_DECRYPT},
    {"unframe: size query is the input length", Fn::Decrypt, 12, false, true, 0, 12},
    {"unframe: capacity below length", Fn::Decrypt, 12, false, false, 11, CRYPTOR_E_DECRYPT},
};

TEST(Cryptor, FailureTable) {
  const Bytes key = bytes_of("0123456789abcdef");
  for (const auto& c : FAILURES) {
    SCOPED_TRACE(c.name);
    // For decryption rows the input is a real ciphertext of 5 bytes (12).
    Bytes in(32, 0x11);
    if (c.fn == Fn::Decrypt || c.fn == Fn::XxteaDecrypt) {
      const Bytes cipher = encrypt(bytes_of("abcde"), key);
      std::copy(cipher.begin(), cipher.end(), in.begin());
    }
    // Longer than any out_cap in the table, so a write past the stated capacity also lands on
    // canary bytes that are checked below.
    Bytes out(40, 0xC5);
    const std::uint8_t* in_ptr = c.null_in ? nullptr : in.data();
    std::uint8_t* out_ptr = c.null_out ? nullptr : out.data();
    std::int32_t r = 0;
    switch (c.fn) {
      case Fn::XxteaEncrypt:
        r = xxtea_encrypt_buffer(in_ptr, c.in_len, key.data(), 16, out_ptr, c.out_cap);
        break;
      case Fn::XxteaDecrypt:
        r = xxtea_decrypt_buffer(in_ptr, c.in_len, key.data(), 16, out_ptr, c.out_cap);
        break;
      case Fn::Encrypt:
        r = cryptor_encrypt(in_ptr, c.in_len, key.data(), 16, out_ptr, c.out_cap);
        break;
      case Fn::Decrypt:
        r = cryptor_decrypt(in_ptr, c.in_len, key.data(), 16, out_ptr, c.out_cap);
        break;
    }
    EXPECT_EQ(r, c.expected);
    // Untouched: everything on a rejection or size query, else past the result
    // (and past the zero byte that decryption adds after the plaintext).
    std::size_t written = 0;
    // With a null output the call never saw this buffer, so all of it must still be canary,
    // however large the returned size. After a real encryption that returns 12, the check runs
    // from byte 12 to the end.
    if (!c.null_out && r > 0) written = static_cast<std::size_t>(r) + (c.fn == Fn::Decrypt);
    for (std::size_t i = written; i < out.size(); ++i) {
      ASSERT_EQ(out[i], 0xC5) << "byte " << i << " written";
    }
  }
}

// Lengths whose padded or framed size would pass INT32_MAX: the checks come
// before any byte is read, so no such buffer is needed.
TEST(Cryptor, SizesNearInt32MaxAreRejected) {
  const std::uint8_t in[8] = {};
  std::uint8_t out[8] = {};
  // INT32_MAX - 6 pads to INT32_MAX - 3, and the trailer would take that to INT32_MAX + 1. One
  // byte less, INT32_MAX - 7, is already a multiple of 4, so its frame is INT32_MAX - 3, the
  // largest whole number of words an int32 can hold.
  EXPECT_EQ(cryptor_encrypt(in, INT32_MAX - 6, nullptr, 0, nullptr, 0), -1);
  EXPECT_EQ(cryptor_encrypt(in, INT32_MAX, nullptr, 0, out, INT32_MAX), -1);
  EXPECT_EQ(cryptor_encrypt(in, INT32_MAX - 7, nullptr, 0, nullptr, 0), INT32_MAX - 3);
  // The word functions add no trailer, so their limit lies 4 bytes higher: INT32_MAX - 3 is
  // accepted as it is, while INT32_MAX - 2 would pad to INT32_MAX + 1.
  EXPECT_EQ(xxtea_encrypt_buffer(in, INT32_MAX - 2, nullptr, 0, nullptr, 0), CRYPTOR_E_ENCRYPT);
  EXPECT_EQ(xxtea_encrypt_buffer(in, INT32_MAX, nullptr, 0, out, INT32_MAX), CRYPTOR_E_ENCRYPT);
  EXPECT_EQ(xxtea_encrypt_buffer(in, INT32_MAX - 3, nullptr, 0, nullptr, 0), INT32_MAX - 3);
  // INT32_MAX is odd, so this is refused as not being whole words.
  EXPECT_EQ(cryptor_decrypt(in, INT32_MAX, nullptr, 0, nullptr, 0), CRYPTOR_E_DECRYPT);
}

// Frames with chosen trailers, encrypted as words, probe the trailer check.
TEST(Cryptor, TrailerRange) {
  const Bytes key = bytes_of("trailer");
  // The trailer is the raw 32-bit word put at the end of the frame; expected is the plaintext
  // length or the error code.
  struct Case {
    std::int32_t frame_len;
    std::uint32_t trailer;
    std::int32_t expected;
  };
  const Case cases[] = {
      {16, 12, 12},  // r - 4: the whole frame body
      {16, 13, CRYPTOR_E_DECRYPT},  // r - 3
      {16, 0xFFFFFFFF, CRYPTOR_E_DECRYPT},  // -1
      {16, 2, 2},  // fewer bytes than the frame holds: accepted
      {4, 0, 0},  // the empty plaintext in one word
      {4, 1, CRYPTOR_E_DECRYPT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.frame_len << " bytes, trailer " << c.trailer);
    Bytes frame(static_cast<std::size_t>(c.frame_len));
    // Fills all but the last word with letters, leaving no zeros in the body. A frame of 4 bytes
    // has no body, and the loop does not run.
    for (std::size_t i = 0; i + 4 < frame.size(); ++i)
      frame[i] = static_cast<std::uint8_t>('A' + i);
    // Stores the trailer low byte first whatever the byte order of the machine.
    for (int i = 0; i < 4; ++i) {
      frame[frame.size() - 4 + static_cast<std::size_t>(i)] =
          static_cast<std::uint8_t>(c.trailer >> (8 * i));
    }
    Bytes cipher(frame.size());
    ASSERT_EQ(xxtea_encrypt_buffer(frame.data(), c.frame_len, key.data(), len_of(key),
                                   cipher.data(), c.frame_len),
              c.frame_len);
    Bytes out(frame.size(), 0xC5);
    EXPECT_EQ(cryptor_decrypt(cipher.data(), c.frame_len, key.data(), len_of(key), out.data(),
                              c.frame_len),
              c.expected);
    if (c.expected >= 0) {
      // For the trailer of 2, the zero checked after the plaintext replaces a 'C' of the body, so
      // it has to have been written by the decrypt.
      EXPECT_TRUE(std::equal(frame.begin(), frame.begin() + c.expected, out.begin()));
      EXPECT_EQ(out[static_cast<std::size_t>(c.expected)], 0);
    } else {
      // The lenient decrypt writes its output before it judges the trailer and does not clear it
      // afterwards, unlike the strict one. A caller must go by the return code and not by the
      // buffer.
      EXPECT_TRUE(out == frame) << "a rejected trailer leaves the decrypted frame";
    }
  }
}

// Encrypts a frame made by hand: body_len bytes of 'A', 'B', ... with zeros
// from zeros_from on, and the trailer word as given.
Bytes seal_frame(std::uint32_t body_len, std::uint32_t zeros_from, std::uint32_t trailer,
                 const Bytes& key) {
  // body_len has to be a multiple of 4. Otherwise the word function would need more room than the
  // frame's own size, which is the capacity it is given, and would refuse the call.
  Bytes frame(body_len + 4);
  for (std::uint32_t i = 0; i < body_len; ++i)
    frame[i] = i < zeros_from ? static_cast<std::uint8_t>('A' + i % 26) : 0;
  for (std::uint32_t i = 0; i < 4; ++i)
    frame[body_len + i] = static_cast<std::uint8_t>(trailer >> (8 * i));
  Bytes cipher(frame.size());
  EXPECT_EQ(xxtea_encrypt_buffer(frame.data(), len_of(frame), key.data(), len_of(key),
                                 cipher.data(), len_of(cipher)),
            len_of(frame));
  return cipher;
}

// Every trailer from R - 7 to R + 1 over a body of zeros behind the claimed
// plaintext: the strict decrypt takes only R - 3 .. R (0 for an empty body),
// the lenient one 0 .. R. A refusal leaves out all zero.
TEST(Cryptor, StrictTakesOnlyWhatEncryptWrites) {
  const Bytes key = bytes_of("strict");
  for (std::int64_t body : {0, 4, 8, 12, 40}) {
    // The claim is a signed 64-bit number so that values below 0 can be counted through and
    // compared. As a trailer, -1 becomes 0xFFFFFFFF.
    for (std::int64_t claim = body - 7; claim <= body + 1; ++claim) {
      SCOPED_TRACE(testing::Message() << "body " << body << ", trailer " << claim);
      const auto trailer = static_cast<std::uint32_t>(claim);
      // The zeros start right at the claimed length, so the padding is always what encryption
      // would have written and the trailer alone decides the outcome. Negative claims are raised
      // to 0, which makes the whole body zero.
      const Bytes cipher =
          seal_frame(static_cast<std::uint32_t>(body),
                     static_cast<std::uint32_t>(std::max<std::int64_t>(claim, 0)), trailer, key);
      const bool lenient_ok = claim >= 0 && claim <= body;
      // Padding is at most 3 bytes, so a body of 8 can only come from 5 to 8 bytes of plaintext,
      // while the lenient decrypt takes 0 to 8. An empty body needs its own case, since its range
      // would otherwise begin at -3.
      const bool strict_ok = body == 0 ? claim == 0 : claim >= body - 3 && claim <= body;
      Bytes out(cipher.size(), 0xC5);
      const std::int32_t r = cryptor_decrypt_strict(cipher.data(), len_of(cipher), key.data(),
                                                    len_of(key), out.data(), len_of(out));
      if (strict_ok) {
        ASSERT_EQ(r, claim);
        for (std::int64_t i = 0; i < claim; ++i)
          EXPECT_EQ(out[static_cast<std::size_t>(i)], 'A' + i % 26);
        EXPECT_EQ(out[static_cast<std::size_t>(claim)], 0);
      } else {
        EXPECT_EQ(r, CRYPTOR_E_DECRYPT);
        // The output is as long as the frame, so this demands that the wipe covers the trailer
        // word as well as the body.
        EXPECT_EQ(out, Bytes(cipher.size(), 0)) << "a refused frame is wiped";
      }
      // The same ciphertext goes through the lenient decrypt, to show that a strict refusal within
      // 0 .. body comes from the strict rule and not from a broken frame.
      std::int32_t lenient = 0;
      decrypt(cipher, key, &lenient);
      EXPECT_EQ(lenient, lenient_ok ? claim : CRYPTOR_E_DECRYPT);
    }
  }
}

// A non-zero byte at any padding position, in place and out of place.
TEST(Cryptor, StrictRefusesDirtyPadding) {
  const Bytes key = bytes_of("padding");
  // None of these is a multiple of 4, as such a length has no padding to disturb. The remainders
  // 1, 2 and 3 give 3, 2 and 1 padding bytes.
  for (std::uint32_t plain : {5u, 6u, 7u, 9u, 13u, 45u}) {
    // Rounds up to a whole word: 5 gives 8, so the positions tried are 5, 6 and 7.
    const std::uint32_t body = (plain + 3) & ~3u;
    for (std::uint32_t dirty = plain; dirty < body; ++dirty) {
      SCOPED_TRACE(testing::Message() << plain << " bytes, non-zero byte at " << dirty);
      // The plaintext is all zeros too, so the byte at dirty is the only non-zero one in the body.
      // The trailer needs just its low byte, since the lengths stay below 256.
      Bytes frame(body + 4, 0);
      frame[dirty] = 0x01;
      frame[body] = static_cast<std::uint8_t>(plain);
      Bytes cipher(frame.size());
      ASSERT_EQ(xxtea_encrypt_buffer(frame.data(), len_of(frame), key.data(), len_of(key),
                                     cipher.data(), len_of(cipher)),
                len_of(frame));
      // In place, the wipe clears the buffer that held the ciphertext, so the input is gone after
      // a refusal. The lenient call below works on the untouched copy.
      Bytes in_place = cipher;
      EXPECT_EQ(cryptor_decrypt_strict(in_place.data(), len_of(in_place), key.data(), len_of(key),
                                       in_place.data(), len_of(in_place)),
                CRYPTOR_E_DECRYPT);
      EXPECT_EQ(in_place, Bytes(cipher.size(), 0));
      std::int32_t lenient = 0;
      decrypt(cipher, key, &lenient);
      EXPECT_EQ(lenient, static_cast<std::int32_t>(plain)) << "the lenient decrypt ignores it";
    }
  }
}

// What encrypt writes, the strict decrypt reads as the lenient one does:
// every length from 0 to 70, then random messages and keys.
TEST(Cryptor, StrictAgreesOnWhatEncryptWrites) {
  testutil::Rng rng;
  SCOPED_TRACE(rng.seed_note());
  // The first 71 rounds take the lengths 0 to 70 in order, and the other 300 draw them at random.
  for (int i = 0; i < 71 + 300; ++i) {
    const std::size_t len = i <= 70 ? static_cast<std::size_t>(i) : rng.below(600);
    const Bytes plain = rng.bytes(len);
    const Bytes key = rng.bytes(rng.below(40));
    SCOPED_TRACE(testing::Message() << len << " bytes, key of " << key.size());
    const Bytes cipher = encrypt(plain, key);
    // The two buffers are filled with different bytes, so where they agree afterwards the decrypts
    // wrote the bytes and did not merely leave them.
    Bytes strict(cipher.size() + 1, 0xC5), lenient(cipher.size() + 1, 0x5C);
    const std::int32_t s = cryptor_decrypt_strict(cipher.data(), len_of(cipher), ptr_or_null(key),
                                                  len_of(key), strict.data(), len_of(strict));
    const std::int32_t l = cryptor_decrypt(cipher.data(), len_of(cipher), ptr_or_null(key),
                                           len_of(key), lenient.data(), len_of(lenient));
    ASSERT_EQ(s, len_of(plain));
    ASSERT_EQ(l, s);
    EXPECT_TRUE(std::equal(plain.begin(), plain.end(), strict.begin()));
    // The extra byte in the range is the zero after the plaintext, which both decrypts have to
    // write.
    EXPECT_TRUE(std::equal(strict.begin(), strict.begin() + s + 1, lenient.begin()));
    Bytes in_place = cipher;
    EXPECT_EQ(cryptor_decrypt_strict(in_place.data(), len_of(in_place), ptr_or_null(key),
                                     len_of(key), in_place.data(), len_of(in_place)),
              s);
    EXPECT_TRUE(std::equal(plain.begin(), plain.end(), in_place.begin()));
  }
}

// The early refusals and the size query are the lenient decrypt's.
TEST(Cryptor, StrictFailureTable) {
  // 12 bytes need no padding, so the frame is 16 bytes: a size query reports 16, while the real
  // decrypt returns 12.
  const Bytes cipher = encrypt(bytes_of("twelve bytes"), bytes_of("k"));
  const Bytes key = bytes_of("k");
  struct Case {
    const char* name;
    std::int32_t len;
    bool null_in, null_out;
    std::int32_t cap, expected;
  };
  const Case cases[] = {
      {"zero length", 0, false, false, 32, 0},
      {"negative length", -4, false, false, 32, 0},
      {"null input", 16, true, false, 32, 0},
      {"not whole words", 15, false, false, 32, CRYPTOR_E_DECRYPT},
      {"not whole words, size query", 15, false, true, 0, CRYPTOR_E_DECRYPT},
      {"size query", 16, false, true, 0, 16},
      {"capacity below length", 16, false, false, 15, CRYPTOR_E_DECRYPT},
      {"capacity exact", 16, false, false, 16, 12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes out(32, 0xC5);
    EXPECT_EQ(cryptor_decrypt_strict(c.null_in ? nullptr : cipher.data(), c.len, key.data(),
                                     len_of(key), c.null_out ? nullptr : out.data(), c.cap),
              c.expected);
    // These refusals come before any decryption, so the output keeps its fill. This differs from a
    // refusal over the trailer or padding, which wipes it.
    if (c.expected <= 0) {
      EXPECT_EQ(out, Bytes(32, 0xC5)) << "nothing written";
    }
  }
}

// Random bytes as ciphertext, in buffers of exact size so that a stray read
// or write shows under the sanitizers and valgrind: every result is an error
// code or a plaintext length that fits the frame.
TEST(Cryptor, GarbageStaysInBounds) {
  testutil::Rng rng;
  SCOPED_TRACE(rng.seed_note());
  for (int i = 0; i < 3000; ++i) {
    const auto len = static_cast<std::int32_t>(rng.below(80));
    const Bytes in = rng.bytes(static_cast<std::size_t>(len));
    const Bytes key = rng.bytes(rng.below(24));
    // The capacity runs from 0 to len + 1, so it falls below, on and above what the call needs.
    const auto cap = static_cast<std::int32_t>(rng.below(static_cast<std::uint32_t>(len) + 2));
    Bytes out(static_cast<std::size_t>(cap));
    // A capacity of 0 is passed as a null output, which makes the call a size query and not a
    // refusal for lack of room.
    const std::int32_t r = cryptor_decrypt(ptr_or_null(in), len, ptr_or_null(key), len_of(key),
                                           out.empty() ? nullptr : out.data(), cap);
    SCOPED_TRACE(testing::Message() << "len " << len << " cap " << cap << " result " << r);
    // The branches follow the order of the function's own tests. A length of 0 gives 0 whatever
    // the capacity, and a partial word is refused even in a size query.
    if (len == 0) {
      EXPECT_EQ(r, 0);
    } else if (len % 4 != 0 || (cap < len && !out.empty())) {
      EXPECT_EQ(r, CRYPTOR_E_DECRYPT);
    } else if (out.empty()) {
      EXPECT_EQ(r, len) << "size query";
    } else {
      // The trailer word is never plaintext, so an accepted length is at most len - 4: a
      // ciphertext of 8 bytes can yield no more than 4.
      EXPECT_TRUE(r == CRYPTOR_E_DECRYPT || (r >= 0 && r <= len - 4));
    }
  }
}

TEST(Cryptor, WrongKeyIsRejected) {
  // The wrong key shows through the trailer: it decrypts to an unrelated number, and only 0 to 24
  // would pass for this 24-byte message. Message and keys are fixed, so the outcome is the same on
  // every run; other texts need checking anew.
  const Bytes cipher = encrypt(bytes_of("a message of some length"), bytes_of("right key"));
  std::int32_t result = 0;
  decrypt(cipher, bytes_of("wrong key"), &result);
  EXPECT_EQ(result, CRYPTOR_E_DECRYPT);
}

// Pins the rules for turning key bytes into the 16-byte cipher key: up to 16 bytes are copied and
// zero padded, and longer keys are hashed. A null pointer or a length of 0 or less gives zero
// bytes, and the null test holds even when a length is stated.
TEST(Cryptor, DeriveKey) {
  const Bytes seventeen = bytes_of("0123456789abcdefg");
  struct Case {
    const char* name;
    const std::uint8_t* key;
    std::int32_t key_len;
    const char* expected;
  };
  const Case cases[] = {
      {"negative length", seventeen.data(), -1, "00000000000000000000000000000000"},
      {"zero length", seventeen.data(), 0, "00000000000000000000000000000000"},
      {"null key", nullptr, 17, "00000000000000000000000000000000"},
      {"3 bytes, zero padded", seventeen.data(), 3, "30313200000000000000000000000000"},
      {"16 bytes as they are", seventeen.data(), 16, "30313233343536373839616263646566"},
      // MD5("0123456789abcdefg"), from Python's hashlib.
      {"17 bytes hashed", seventeen.data(), 17, "461f13e3e373ff0ab8a219283afe33db"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CryptKey key;
    // Filled beforehand so that the zero bytes in the expected keys have to be written by
    // derive_key.
    std::fill(std::begin(key.bytes), std::end(key.bytes), 0xEE);
    derive_key(c.key, c.key_len, &key);
    EXPECT_EQ(to_hex(key.bytes), c.expected);
  }
}

// A call leaves nothing of the cipher key on its stack: neither the key
// bytes in MD5's block, nor the derived key, nor the key words.
TEST(Cryptor, LeavesNoKeyOnTheStack) {
  struct Case {
    const char* name;
    // derived is the cipher key that key leads to. Both are searched for, because a hashed key
    // could leave either its own bytes or the digest behind.
    Bytes key, derived;
  };
  const Bytes sixteen = from_hex("8e194d61f207b35a902ce4713bd846af");
  const Case cases[] = {
      // MD5 of the 26 letters, RFC 1321 appendix A.5.
      {"26-byte key", bytes_of("abcdefghijklmnopqrstuvwxyz"),
       from_hex("c3fcd3d76192e4007dfb496cca67e13b")},
      {"16-byte key", sixteen, sixteen},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Joins the findings for both forms of the key, so an empty string means that neither was
    // found.
    auto traces = [&](const std::vector<std::uint8_t>& region) {
      return stack_traces(region, c.key) + stack_traces(region, c.derived);
    };
    // A control run: both keys are left on the stack on purpose, and the probe has to find them.
    // If it could not, the empty results expected below would prove nothing.
    ASSERT_NE(traces(stack_after([&] {
                leave_on_stack(c.key);
                leave_on_stack(c.derived);
              })),
              "")
        << "the probe cannot see this build's frames";
    const std::int32_t key_len = len_of(c.key);
    // Empty data takes the single-word mixing, 40 bytes XXTEA.
    for (std::int32_t plain_len : {0, 40}) {
      SCOPED_TRACE(plain_len);
      const Bytes plain(static_cast<std::size_t>(plain_len), 0x5c);
      Bytes cipher(plain.size() + 8), back(plain.size() + 8);
      // Declared outside the probed calls so that the results outlive them: n is the frame length
      // the decrypt needs, and m is checked at the end.
      std::int32_t n = 0, m = 0;
      EXPECT_EQ(traces(stack_after([&] {
                  n = cryptor_encrypt(plain.data(), plain_len, c.key.data(), key_len, cipher.data(),
                                      len_of(cipher));
                })),
                "")
          << "cryptor_encrypt";
      EXPECT_EQ(traces(stack_after([&] {
                  m = cryptor_decrypt(cipher.data(), n, c.key.data(), key_len, back.data(),
                                      len_of(back));
                })),
                "")
          << "cryptor_decrypt";
      // Shows that both calls did their full work; a call refused early would leave a clean stack
      // without testing anything.
      EXPECT_EQ(m, plain_len);
    }
    // The word functions alone: one word (the single-word mixing) and ten.
    for (std::int32_t words_len : {4, 40}) {
      SCOPED_TRACE(words_len);
      // Both calls work in place on this buffer, so finding the fill again at the end confirms
      // that encryption and decryption each ran.
      Bytes words(static_cast<std::size_t>(words_len), 0x5c);
      EXPECT_EQ(traces(stack_after([&] {
                  (void)xxtea_encrypt_buffer(words.data(), words_len, c.key.data(), key_len,
                                             words.data(), words_len);
                })),
                "")
          << "xxtea_encrypt_buffer";
      EXPECT_EQ(traces(stack_after([&] {
                  (void)xxtea_decrypt_buffer(words.data(), words_len, c.key.data(), key_len,
                                             words.data(), words_len);
                })),
                "")
          << "xxtea_decrypt_buffer";
      EXPECT_EQ(words, Bytes(static_cast<std::size_t>(words_len), 0x5c));
    }
    // The result stays outside the probed call, since holding the key is its purpose; what is
    // tested is what derive_key leaves in its own frames.
    CryptKey derived;
    EXPECT_EQ(traces(stack_after([&] { derive_key(c.key.data(), key_len, &derived); })), "")
        << "derive_key";
  }
}

}  // namespace
