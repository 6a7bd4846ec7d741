#include "bridge/bridge.h"

#include <gtest/gtest.h>
#include <jni.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "bridge/testing/fake_jni.h"
#include "cryptor/cryptor.h"
#include "cryptor/default_key.h"
#include "testutil/hex.h"
#include "testutil/stack_probe.h"

#ifdef CRYPTOR_HAVE_OPENSSL
#include <openssl/evp.h>
#endif

using namespace cryptor;  // the library's C++ API

namespace {

using fake_jni::Answer;
using fake_jni::FakeVm;
using fake_jni::VM_EXCEPTION;
using testutil::bytes_of;
using testutil::from_hex;
using testutil::to_hex;
using Bytes = std::vector<std::uint8_t>;
using Log = fake_jni::Log;

// The default key this build was configured with, taken from the build
// settings rather than from the bridge's generated source.
const Bytes CONFIGURED_KEY = from_hex(CRYPTOR_TEST_DEFAULT_KEY_HEX);

// The cipher key of the configured default key, in hex, worked out without
// the library: the bytes padded with zeros up to 16, else their MD5 from
// OpenSSL (where the build has it) or from a table of digests made with
// `openssl md5` for the factory key and the sanitizer build's key. Empty
// when none of these knows the key.
std::string independent_default_cipher_key() {
  if (CONFIGURED_KEY.size() <= 16) {
    Bytes padded = CONFIGURED_KEY;
    padded.resize(16, 0);
    return to_hex(padded);
  }
#ifdef CRYPTOR_HAVE_OPENSSL
  std::uint8_t md[EVP_MAX_MD_SIZE];
  unsigned md_len = 0;
  if (EVP_Digest(CONFIGURED_KEY.data(), CONFIGURED_KEY.size(), md, &md_len, EVP_md5(), nullptr) ==
      1) {
    return to_hex(Bytes(md, md + md_len));
  }
#endif
  struct Known {
    std::string_view key, md5;
  };
  constexpr Known KNOWN[] = {
      {"KQW!~+=!+~ZUVZ)?-P]{]", "8f065c6257f66741143b511982011e32"},  // the factory key
      {"sanitizer build key", "3baddabbed3276ab51a69ef13f984375"},  // make test's sanitize key
  };
  for (const auto& k : KNOWN) {
    if (CONFIGURED_KEY == bytes_of(k.key)) return std::string(k.md5);
  }
  return "";
}

constexpr std::string_view BRIDGE_OUT_OF_MEMORY = "java/lang/OutOfMemoryError: data too large";
constexpr std::string_view BAD_DATA = "java/lang/RuntimeException: Bad encrypted data";

Bytes bytes_in(jbyteArray handle) { return FakeVm::bytes_in(handle); }

// The ciphertext the cryptor itself makes, for comparison with what the
// bridge returns.
Bytes cipher_of(const Bytes& plain, const Bytes& key) {
  Bytes out(plain.size() + 8);
  const std::int32_t n = cryptor_encrypt(plain.data(), static_cast<std::int32_t>(plain.size()),
                                         key.data(), static_cast<std::int32_t>(key.size()),
                                         out.data(), static_cast<std::int32_t>(out.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

bool contains(const Log& log, std::string_view entry) {
  return std::find(log.begin(), log.end(), entry) != log.end();
}

// The number of entries in log that start with prefix.
std::ptrdiff_t count_of(const Log& log, std::string_view prefix) {
  return std::count_if(log.begin(), log.end(),
                       [&](const std::string& entry) { return entry.rfind(prefix, 0) == 0; });
}

// The position of entry in log, or the log's size when absent.
std::size_t index_of(const Log& log, std::string_view entry) {
  return static_cast<std::size_t>(std::find(log.begin(), log.end(), entry) - log.begin());
}

// The last n entries of log.
Log tail(const Log& log, std::size_t n) {
  return Log(log.end() - static_cast<std::ptrdiff_t>(std::min(n, log.size())), log.end());
}

enum class Entry { encrypt, decrypt, make_password };
constexpr Entry ALL_ENTRIES[] = {Entry::encrypt, Entry::decrypt, Entry::make_password};
const char* name_of(Entry e) {
  switch (e) {
    case Entry::encrypt:
      return "encrypt";
    case Entry::decrypt:
      return "decrypt";
    case Entry::make_password:
      return "makePassword";
  }
  return "?";
}

// Every test runs against a fresh fake VM and ends with the same checks: no
// broken JNI rule, every view released exactly once, no heap block left.
class Bridge : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_EQ(vm_.broken_rules(), Log{}); }

  // Calls an entry point with the heap hooks recording. makePassword takes
  // only the key.
  jbyteArray call(Entry entry, jbyteArray data, jbyteArray key) {
    vm_.start_call();
    jbyteArray result = nullptr;
    switch (entry) {
      case Entry::encrypt:
        result =
            Java_com_vantrel_ostyx_OstyxCryptor_encrypt(vm_.env(), receiver_, context_, data, key);
        break;
      case Entry::decrypt:
        result =
            Java_com_vantrel_ostyx_OstyxCryptor_decrypt(vm_.env(), receiver_, context_, data, key);
        break;
      case Entry::make_password:
        result =
            Java_com_vantrel_ostyx_OstyxCryptor_makePassword(vm_.env(), receiver_, context_, key);
        break;
    }
    vm_.end_call();
    return result;
  }
  jbyteArray encrypt(jbyteArray data, jbyteArray key) { return call(Entry::encrypt, data, key); }
  jbyteArray decrypt(jbyteArray data, jbyteArray key) { return call(Entry::decrypt, data, key); }
  jbyteArray make_password(jbyteArray key) { return call(Entry::make_password, nullptr, key); }

  FakeVm vm_;
  // Never looked at by the bridge; any non-null handle does.
  int marker_ = 0;
  jobject receiver_ = reinterpret_cast<jobject>(&marker_);
  jobject context_ = reinterpret_cast<jobject>(&marker_);
};

// The whole road of a call with a key array: data view, key view, scratch of
// the data length + 8, key released before data, result array of the
// ciphertext length, scratch freed after the copy.
TEST_F(Bridge, EncryptAcquiresAndReleasesInOrder) {
  struct Case {
    std::size_t len, cipher_len;
  };
  constexpr Case CASES[] = {{0, 4}, {1, 8}, {4, 8}, {5, 12}, {8, 12}, {9, 16}};
  const Bytes key = bytes_of("secret");
  for (const auto& c : CASES) {
    SCOPED_TRACE(c.len);
    vm_.log.clear();
    const Bytes plain(c.len, 0x61);
    jbyteArray out = encrypt(vm_.array("data", plain), vm_.array("key", key));
    const std::string scratch = std::to_string(c.len + 8);
    const std::string n = std::to_string(c.cipher_len);
    EXPECT_EQ(vm_.log,
              (Log{"GetArrayLength data", "GetByteArrayElements data", "ExceptionOccurred",
                   "GetArrayLength key", "GetByteArrayElements key", "ExceptionOccurred",
                   "malloc " + scratch, "ReleaseByteArrayElements key mode 0",
                   "ReleaseByteArrayElements data mode 0", "NewByteArray " + n, "ExceptionOccurred",
                   "SetByteArrayRegion result 0 " + n, "free " + scratch}));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(to_hex(bytes_in(out)), to_hex(cipher_of(plain, key)));
    EXPECT_EQ(vm_.pending, "");
  }
}

// A null key array selects the configured default key, already derived:
// the scratch buffer is the call's one allocation (there is no private copy
// of the key any more), and the ciphertext is the one made with the
// configured key bytes passed explicitly. An empty key array is an empty key.
TEST_F(Bridge, NullKeyUsesTheConfiguredDefaultKey) {
  const Bytes plain = bytes_of("abcde");
  jbyteArray out = encrypt(vm_.array("data", plain), nullptr);
  EXPECT_EQ(vm_.log, (Log{"GetArrayLength data", "GetByteArrayElements data", "ExceptionOccurred",
                          "malloc 13", "ReleaseByteArrayElements data mode 0", "NewByteArray 12",
                          "ExceptionOccurred", "SetByteArrayRegion result 0 12", "free 13"}));
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(to_hex(bytes_in(out)), to_hex(cipher_of(plain, CONFIGURED_KEY)));

  jbyteArray with_empty = encrypt(vm_.array("data", plain), vm_.array("key", {}));
  ASSERT_NE(with_empty, nullptr);
  EXPECT_EQ(to_hex(bytes_in(with_empty)), to_hex(cipher_of(plain, {})));
}

// decrypt sizes its scratch to the ciphertext alone, releases in the same
// order and returns the plaintext, with a key array and with the default.
TEST_F(Bridge, DecryptReturnsThePlaintext) {
  const Bytes plain = bytes_of("attack at dawn");  // 14 bytes, 20 of ciphertext
  const Bytes key = bytes_of("0123456789abcdefXYZ");
  jbyteArray out = decrypt(vm_.array("data", cipher_of(plain, key)), vm_.array("key", key));
  EXPECT_EQ(vm_.log, (Log{"GetArrayLength data", "GetByteArrayElements data", "ExceptionOccurred",
                          "GetArrayLength key", "GetByteArrayElements key", "ExceptionOccurred",
                          "malloc 20", "ReleaseByteArrayElements key mode 0",
                          "ReleaseByteArrayElements data mode 0", "NewByteArray 14",
                          "ExceptionOccurred", "SetByteArrayRegion result 0 14", "free 20"}));
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(to_hex(bytes_in(out)), to_hex(plain));

  vm_.log.clear();
  out = decrypt(vm_.array("data", cipher_of(plain, CONFIGURED_KEY)), nullptr);
  EXPECT_EQ(vm_.log, (Log{"GetArrayLength data", "GetByteArrayElements data", "ExceptionOccurred",
                          "malloc 20", "ReleaseByteArrayElements data mode 0", "NewByteArray 14",
                          "ExceptionOccurred", "SetByteArrayRegion result 0 14", "free 20"}));
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(to_hex(bytes_in(out)), to_hex(plain));
}

// Every failure of decrypt frees the scratch, then throws the one exception.
TEST_F(Bridge, DecryptFailuresThrowBadData) {
  const Bytes key = bytes_of("secret");
  struct Case {
    const char* what;
    Bytes cipher;
    Bytes key;
  };
  const Case cases[] = {
      {"empty array", {}, key},
      {"length not a multiple of 4", Bytes(6, 0x11), key},
      {"ciphertext of empty data", cipher_of({}, key), key},
      {"wrong key", cipher_of(bytes_of("abcde"), key), bytes_of("terces")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    vm_.log.clear();
    vm_.pending.clear();
    EXPECT_EQ(decrypt(vm_.array("data", c.cipher), vm_.array("key", c.key)), nullptr);
    const std::string scratch = std::to_string(std::max<std::size_t>(c.cipher.size(), 1));
    EXPECT_EQ(tail(vm_.log, 6), (Log{"malloc " + scratch, "ReleaseByteArrayElements key mode 0",
                                     "ReleaseByteArrayElements data mode 0", "free " + scratch,
                                     "FindClass java/lang/RuntimeException",
                                     "ThrowNew java/lang/RuntimeException: Bad encrypted data"}));
    EXPECT_EQ(vm_.pending, BAD_DATA);
  }
}

// makePassword returns min(key length, 16) bytes of the derived key and
// never touches the heap, the default key included.
TEST_F(Bridge, MakePasswordReturnsTheDerivedKeyBytes) {
  struct Case {
    const char* key;
    const char* hex;
  };
  // Keys over 16 bytes give their MD5 digest: the first from RFC 1321,
  // appendix A.5, the second from md5sum.
  constexpr Case CASES[] = {
      {"", ""},
      {"abcde", "6162636465"},
      {"0123456789abcdef", "30313233343536373839616263646566"},
      {"0123456789abcdefg", "461f13e3e373ff0ab8a219283afe33db"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
  };
  for (const auto& c : CASES) {
    SCOPED_TRACE(c.key);
    vm_.log.clear();
    jbyteArray out = make_password(vm_.array("key", bytes_of(c.key)));
    const std::string n = std::to_string(std::strlen(c.hex) / 2);
    EXPECT_EQ(vm_.log, (Log{"GetArrayLength key", "GetByteArrayElements key", "ExceptionOccurred",
                            "ReleaseByteArrayElements key mode 0", "NewByteArray " + n,
                            "ExceptionOccurred", "SetByteArrayRegion result 0 " + n}));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(to_hex(bytes_in(out)), c.hex);
  }

  // The default key's answer: its cipher key, cut to the key's length.
  vm_.log.clear();
  jbyteArray out = make_password(nullptr);
  const std::size_t n = std::min<std::size_t>(CONFIGURED_KEY.size(), 16);
  EXPECT_EQ(vm_.log, (Log{"NewByteArray " + std::to_string(n), "ExceptionOccurred",
                          "SetByteArrayRegion result 0 " + std::to_string(n)}));
  ASSERT_NE(out, nullptr);
  const std::string cipher_key = independent_default_cipher_key();
  if (cipher_key.empty()) GTEST_SKIP() << "no independent MD5 of this default key on this build";
  EXPECT_EQ(to_hex(bytes_in(out)), cipher_key.substr(0, 2 * n));
}

TEST_F(Bridge, NullDataGivesNullAndNoCall) {
  for (Entry e : {Entry::encrypt, Entry::decrypt}) {
    SCOPED_TRACE(name_of(e));
    EXPECT_EQ(call(e, nullptr, vm_.array("key", bytes_of("k"))), nullptr);
    EXPECT_EQ(call(e, nullptr, nullptr), nullptr);
  }
  EXPECT_EQ(vm_.log, Log{});
  EXPECT_EQ(vm_.pending, "");
}

// A view the VM refuses, or gives with an exception pending, ends the call:
// what was acquired is released, no memory is taken, and the VM's exception
// stays as it is; a silent refusal becomes OutOfMemoryError.
TEST_F(Bridge, RefusedViewEndsTheCall) {
  constexpr Answer ANSWERS[] = {Answer::null_with_exception, Answer::null_silently,
                                Answer::give_with_exception};
  for (Entry e : ALL_ENTRIES) {
    for (bool refuse_data : {true, false}) {
      if (e == Entry::make_password && refuse_data) continue;
      for (Answer answer : ANSWERS) {
        SCOPED_TRACE(std::string(name_of(e)) + (refuse_data ? ", data view" : ", key view") +
                     ", answer " + std::to_string(static_cast<int>(answer)));
        vm_.log.clear();
        vm_.pending.clear();
        jbyteArray data = vm_.array("data", Bytes(8, 1));
        jbyteArray key = vm_.array("key", bytes_of("secret"));
        FakeVm::of(refuse_data ? data : key).answer = answer;
        EXPECT_EQ(call(e, data, key), nullptr);
        EXPECT_EQ(vm_.pending,
                  answer == Answer::null_silently ? BRIDGE_OUT_OF_MEMORY : VM_EXCEPTION);
        EXPECT_EQ(vm_.mallocs, 0);
        EXPECT_EQ(count_of(vm_.log, "NewByteArray"), 0);
        if (e != Entry::make_password && !refuse_data) {
          // The data view goes back before anything is thrown.
          EXPECT_TRUE(contains(vm_.log, "ReleaseByteArrayElements data mode 0"));
          EXPECT_LT(index_of(vm_.log, "ReleaseByteArrayElements data mode 0"),
                    index_of(vm_.log, "FindClass java/lang/OutOfMemoryError"));
        }
      }
    }
  }
}

// The entry points leave nothing of a derived key on their stack: neither
// makePassword's answer nor the cipher key of encrypt and decrypt.
TEST_F(Bridge, LeavesNoDerivedKeyOnTheStack) {
  using testutil::stack_after;
  using testutil::stack_traces;
  const Bytes key = bytes_of("abcdefghijklmnopqrstuvwxyz");
  // MD5 of the 26 letters, RFC 1321 appendix A.5.
  const Bytes derived = from_hex("c3fcd3d76192e4007dfb496cca67e13b");
  ASSERT_NE(stack_traces(stack_after([&] { testutil::leave_on_stack(derived); }), derived), "")
      << "the probe cannot see this build's frames";
  for (Entry e : ALL_ENTRIES) {
    SCOPED_TRACE(name_of(e));
    jbyteArray data =
        vm_.array("data", e == Entry::decrypt ? cipher_of(Bytes(8, 1), key) : Bytes(8, 1));
    jbyteArray k = vm_.array("key", key);
    jbyteArray out = nullptr;
    EXPECT_EQ(stack_traces(stack_after([&] { out = call(e, data, k); }), derived), "");
    ASSERT_NE(out, nullptr);
  }
}

// The VM hands over the data view with an exception pending: encrypt and
// decrypt give the view back at once, before they ask whether an exception
// is pending, and leave the VM's exception as it is.
TEST_F(Bridge, DataViewWithExceptionPendingIsReleasedFirst) {
  for (Entry e : {Entry::encrypt, Entry::decrypt}) {
    SCOPED_TRACE(name_of(e));
    vm_.log.clear();
    vm_.pending.clear();
    jbyteArray data = vm_.array("data", Bytes(8, 1));
    FakeVm::of(data).answer = Answer::give_with_exception;
    EXPECT_EQ(call(e, data, vm_.array("key", bytes_of("secret"))), nullptr);
    EXPECT_EQ(vm_.log, (Log{"GetArrayLength data", "GetByteArrayElements data", "ExceptionOccurred",
                            "ReleaseByteArrayElements data mode 0", "ExceptionOccurred"}));
    EXPECT_EQ(vm_.pending, VM_EXCEPTION);
  }
}

// The VM hands over the key view but leaves an exception pending: the call
// ends there and gives back the key view first, then the data view, as on
// every other path, each once with mode 0; it asks the VM for nothing else
// but exception queries, takes no memory, and leaves the VM's exception as
// it is.
TEST_F(Bridge, KeyViewWithExceptionPendingIsReleasedBeforeTheData) {
  for (Entry e : ALL_ENTRIES) {
    SCOPED_TRACE(name_of(e));
    vm_.log.clear();
    vm_.pending.clear();
    jbyteArray data = vm_.array("data", Bytes(8, 1));
    jbyteArray key = vm_.array("key", bytes_of("secret"));
    FakeVm::of(key).answer = Answer::give_with_exception;
    EXPECT_EQ(call(e, data, key), nullptr);
    Log calls;
    for (const std::string& entry : vm_.log) {
      if (entry != "ExceptionOccurred") calls.push_back(entry);
    }
    const Log key_calls = {"GetArrayLength key", "GetByteArrayElements key",
                           "ReleaseByteArrayElements key mode 0"};
    if (e == Entry::make_password) {
      EXPECT_EQ(calls, key_calls);
    } else {
      EXPECT_EQ(calls, (Log{"GetArrayLength data", "GetByteArrayElements data", key_calls[0],
                            key_calls[1], key_calls[2], "ReleaseByteArrayElements data mode 0"}));
    }
    EXPECT_EQ(vm_.pending, VM_EXCEPTION);
    EXPECT_EQ(vm_.mallocs, 0);
  }
}

// The default key needs no memory of its own: with a null key array the
// scratch buffer is the first and only allocation of encrypt and decrypt,
// and makePassword allocates nothing. (A private copy of the key, which
// could be refused, was made on every call before the derived key became a
// build-time constant.)
TEST_F(Bridge, DefaultKeyTakesNoMemory) {
  for (Entry e : ALL_ENTRIES) {
    SCOPED_TRACE(name_of(e));
    vm_.log.clear();
    vm_.pending.clear();
    const Bytes data =
        e == Entry::decrypt ? cipher_of(bytes_of("abc"), CONFIGURED_KEY) : Bytes(8, 1);
    EXPECT_NE(call(e, vm_.array("data", data), nullptr), nullptr);
    EXPECT_EQ(vm_.mallocs, e == Entry::make_password ? 0 : 1);
    EXPECT_EQ(vm_.pending, "");
  }
}

// The cipher key that the build derived from the default key equals the
// configured bytes padded to 16, or their MD5 digest worked out without the
// library.
TEST(DefaultKey, DerivedAtBuildTimeFromTheConfiguredKey) {
  ASSERT_EQ(to_hex(Bytes(default_key, default_key + default_key_len)), to_hex(CONFIGURED_KEY));
  EXPECT_EQ(default_key[default_key_len], 0) << "the zero byte behind the setting";
  const std::string expected = independent_default_cipher_key();
  if (expected.empty()) GTEST_SKIP() << "no independent MD5 of this default key on this build";
  EXPECT_EQ(to_hex(Bytes(default_cipher_key.bytes, default_cipher_key.bytes + 16)), expected);
}

// The check of the heap hooks that every test ends with, and the control
// for the bridge's wipes: a block freed with anything left in it is a
// fault, a byte never written included (blocks come filled with HEAP_FILL).
TEST_F(Bridge, HeapReportsABlockFreedUnwiped) {
  vm_.start_call();
  auto* block = static_cast<std::uint8_t*>(std::malloc(13));
  std::memset(block, 0, 12);
  // Keeps the compiler from dropping the memset as a dead store before the
  // free, or the malloc and the free as a pair.
  __asm__ __volatile__("" : : "r"(block) : "memory");
  std::free(block);
  vm_.end_call();
  EXPECT_EQ(vm_.faults, Log{"block of 13 bytes freed with 1 not wiped"});
  vm_.faults.clear();
}

// The scratch buffer cannot be had: key and data view are given back, in
// that order, then OutOfMemoryError is thrown.
TEST_F(Bridge, ScratchRefusedThrowsOutOfMemory) {
  for (Entry e : {Entry::encrypt, Entry::decrypt}) {
    for (bool default_key : {false, true}) {
      SCOPED_TRACE(std::string(name_of(e)) + (default_key ? ", default key" : ", key array"));
      vm_.log.clear();
      vm_.pending.clear();
      vm_.refuse_malloc_number = 1;
      jbyteArray key = default_key ? nullptr : vm_.array("key", bytes_of("secret"));
      EXPECT_EQ(call(e, vm_.array("data", Bytes(8, 1)), key), nullptr);
      const std::string scratch = e == Entry::encrypt ? "16" : "8";
      Log expected_tail = {"malloc " + scratch + " refused", "ReleaseByteArrayElements key mode 0",
                           "ReleaseByteArrayElements data mode 0",
                           "FindClass java/lang/OutOfMemoryError",
                           "ThrowNew java/lang/OutOfMemoryError: data too large"};
      if (default_key) expected_tail.erase(expected_tail.begin() + 1);
      EXPECT_EQ(tail(vm_.log, expected_tail.size()), expected_tail);
      EXPECT_EQ(vm_.pending, BRIDGE_OUT_OF_MEMORY);
    }
  }
}

// Lengths near 2^31, claimed by the fake without the memory. encrypt needs
// the data length + 8 and refuses without asking malloc when that overflows.
// decrypt asks for the ciphertext length alone, so even the longest
// ciphertext encrypt makes (2^31 - 4 bytes) gets a scratch request; here
// malloc refuses it, which is the one case left for "data too large".
TEST_F(Bridge, HugeLengthsAreSizedWithoutOverflow) {
  struct Case {
    Entry entry;
    std::int32_t len;
    const char* malloc_entry;  // nullptr: no allocation asked for
  };
  constexpr Case CASES[] = {
      {Entry::encrypt, INT32_MAX - 8, "malloc 2147483647 refused"},
      {Entry::encrypt, INT32_MAX - 7, nullptr},
      {Entry::encrypt, INT32_MAX, nullptr},
      {Entry::decrypt, INT32_MAX - 3, "malloc 2147483644 refused"},
      {Entry::decrypt, INT32_MAX, "malloc 2147483647 refused"},
  };
  vm_.refuse_malloc_from = std::size_t{1} << 30;
  for (const auto& c : CASES) {
    SCOPED_TRACE(std::string(name_of(c.entry)) + " " + std::to_string(c.len));
    vm_.log.clear();
    vm_.pending.clear();
    jbyteArray data = vm_.array("data", Bytes(16, 1));
    FakeVm::of(data).claimed_len = c.len;
    EXPECT_EQ(call(c.entry, data, vm_.array("key", bytes_of("secret"))), nullptr);
    Log expected_tail = {"ReleaseByteArrayElements key mode 0",
                         "ReleaseByteArrayElements data mode 0",
                         "FindClass java/lang/OutOfMemoryError",
                         "ThrowNew java/lang/OutOfMemoryError: data too large"};
    if (c.malloc_entry != nullptr) expected_tail.insert(expected_tail.begin(), c.malloc_entry);
    EXPECT_EQ(tail(vm_.log, expected_tail.size()), expected_tail);
    EXPECT_EQ(vm_.mallocs, c.malloc_entry != nullptr ? 1 : 0);
    EXPECT_EQ(vm_.pending, BRIDGE_OUT_OF_MEMORY);
  }
}

// The result array cannot be made: the scratch is freed, nothing is copied,
// and the VM's exception (or OutOfMemoryError for a silent refusal) is what
// the caller sees.
TEST_F(Bridge, RefusedResultArrayEndsTheCall) {
  constexpr Answer ANSWERS[] = {Answer::null_with_exception, Answer::null_silently,
                                Answer::give_with_exception};
  const Bytes key = bytes_of("secret");
  for (Entry e : ALL_ENTRIES) {
    for (Answer answer : ANSWERS) {
      SCOPED_TRACE(std::string(name_of(e)) + ", answer " +
                   std::to_string(static_cast<int>(answer)));
      vm_.log.clear();
      vm_.pending.clear();
      vm_.new_array_answer = answer;
      const Bytes data =
          e == Entry::decrypt ? cipher_of(bytes_of("abcde"), key) : bytes_of("abcde");
      EXPECT_EQ(call(e, vm_.array("data", data), vm_.array("key", key)), nullptr);
      EXPECT_EQ(vm_.pending, answer == Answer::null_silently ? BRIDGE_OUT_OF_MEMORY : VM_EXCEPTION);
      EXPECT_EQ(count_of(vm_.log, "NewByteArray"), 1);
      EXPECT_EQ(count_of(vm_.log, "SetByteArrayRegion"), 0);
    }
  }
}

// A missing exception class leaves the VM's NoClassDefFoundError pending.
TEST_F(Bridge, MissingExceptionClassLeavesTheVmsException) {
  vm_.missing_classes = {"java/lang/RuntimeException", "java/lang/OutOfMemoryError"};
  EXPECT_EQ(decrypt(vm_.array("data", Bytes(6, 0)), vm_.array("key", {})), nullptr);
  EXPECT_EQ(tail(vm_.log, 2), (Log{"free 6", "FindClass java/lang/RuntimeException"}));
  EXPECT_EQ(vm_.pending, "java/lang/NoClassDefFoundError: java/lang/RuntimeException");

  vm_.log.clear();
  vm_.pending.clear();
  vm_.refuse_malloc_number = 1;
  EXPECT_EQ(encrypt(vm_.array("data", Bytes(6, 0)), vm_.array("key", {})), nullptr);
  EXPECT_EQ(tail(vm_.log, 2),
            (Log{"ReleaseByteArrayElements data mode 0", "FindClass java/lang/OutOfMemoryError"}));
  EXPECT_EQ(vm_.pending, "java/lang/NoClassDefFoundError: java/lang/OutOfMemoryError");
}

TEST_F(Bridge, RegisterNativesBindsTheThreeRowsInOrder) {
  for (jint status : {JNI_OK, JNI_EINVAL}) {
    SCOPED_TRACE(status);
    vm_.log.clear();
    vm_.registered.clear();
    vm_.register_status = status;
    EXPECT_EQ(register_natives(vm_.env()), status);
    EXPECT_EQ(vm_.log, (Log{"FindClass com/vantrel/ostyx/OstyxCryptor", "ExceptionOccurred",
                            "RegisterNatives com/vantrel/ostyx/OstyxCryptor 3"}));
    using Row = std::tuple<std::string, std::string, void*>;
    EXPECT_EQ(vm_.registered,
              (std::vector<Row>{
                  {"makePassword", "(Landroid/content/Context;[B)[B",
                   reinterpret_cast<void*>(&Java_com_vantrel_ostyx_OstyxCryptor_makePassword)},
                  {"encrypt", "(Landroid/content/Context;[B[B)[B",
                   reinterpret_cast<void*>(&Java_com_vantrel_ostyx_OstyxCryptor_encrypt)},
                  {"decrypt", "(Landroid/content/Context;[B[B)[B",
                   reinterpret_cast<void*>(&Java_com_vantrel_ostyx_OstyxCryptor_decrypt)},
              }));
  }
}

TEST_F(Bridge, RegisterNativesWithoutTheClassReturnsMinusOne) {
  vm_.missing_classes = {"com/vantrel/ostyx/OstyxCryptor"};
  EXPECT_EQ(register_natives(vm_.env()), -1);
  EXPECT_EQ(vm_.log, (Log{"FindClass com/vantrel/ostyx/OstyxCryptor", "ExceptionOccurred"}));
  EXPECT_EQ(vm_.pending, "java/lang/NoClassDefFoundError: com/vantrel/ostyx/OstyxCryptor");
  EXPECT_TRUE(vm_.registered.empty());
}

}  // namespace
