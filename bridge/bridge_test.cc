#include "bridge/bridge.h"

#include <gtest/gtest.h>
#include <jni.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "bridge/default_key.h"
#include "cryptor/cryptor.h"
#include "testutil/hex.h"

#ifdef CRYPTOR_HAVE_OPENSSL
#include <openssl/evp.h>
#endif

// The test binary is linked with --wrap=malloc,--wrap=free: the bridge's
// calls reach the hooks below, which count them and can refuse one.
extern "C" void* __real_malloc(std::size_t size);
extern "C" void __real_free(void* block);

namespace {

using testutil::bytes_of;
using testutil::from_hex;
using testutil::to_hex;
using Bytes = std::vector<std::uint8_t>;
using Log = std::vector<std::string>;

// The default key this build was configured with, taken from the build
// settings rather than from the bridge's generated source.
const Bytes CONFIGURED_KEY = from_hex(CRYPTOR_TEST_DEFAULT_KEY_HEX);

// How the fake VM answers GetByteArrayElements or NewByteArray.
enum class Answer {
  give,  // the bytes or the array
  null_with_exception,  // null with OutOfMemoryError pending: the usual refusal
  null_silently,  // null and nothing pending, which JNI also allows
  give_with_exception,  // the bytes or the array, but an exception pending
};

constexpr std::string_view VM_EXCEPTION = "java/lang/OutOfMemoryError: refused by the fake VM";
constexpr std::string_view BRIDGE_OUT_OF_MEMORY = "java/lang/OutOfMemoryError: data too large";
constexpr std::string_view BAD_DATA = "java/lang/RuntimeException: Bad encrypted data";

// A Java byte array of the fake VM; its address is the jbyteArray.
struct FakeArray {
  std::string name;
  std::vector<jbyte> bytes;
  std::int32_t claimed_len = -1;  // when set, the length reported without the memory
  Answer answer = Answer::give;  // for GetByteArrayElements
};

// A view given out by GetByteArrayElements: a copy of the array followed by
// canary bytes, as a copying VM would hand out.
struct View {
  FakeArray* array;
  std::vector<jbyte> copy;
  int releases = 0;
};
constexpr std::size_t CANARY_LEN = 8;
constexpr jbyte CANARY = 0x5a;

struct FakeVm;

// The JNIEnv handed to the bridge; the fakes find their VM through it.
struct FakeEnv {
  JNIEnv env;
  FakeVm* vm;
};

// The fake VM records every JNI call and heap event of the bridge in `log`,
// in order, and every broken rule in `faults`. Only the JNI functions the
// bridge may use are fakes; every other slot of the function table aborts.
struct FakeVm {
  FakeVm();
  JNIEnv* env() { return &fake_env.env; }

  jbyteArray array(std::string name, const Bytes& bytes) {
    arrays.push_back({std::move(name), std::vector<jbyte>(bytes.begin(), bytes.end())});
    return reinterpret_cast<jbyteArray>(&arrays.back());
  }
  static FakeArray& of(jarray handle) { return *reinterpret_cast<FakeArray*>(handle); }

  // A JNI call other than a release or an exception query.
  void call(std::string entry) {
    if (!pending.empty()) faults.push_back(entry + " while " + pending + " is pending");
    log.push_back(std::move(entry));
  }
  void raise(std::string_view what) { pending = what; }
  // play carries out an answer: raises the VM's exception where it says so
  // and returns whether the bytes or the array are handed out.
  bool play(Answer answer) {
    if (answer == Answer::null_with_exception || answer == Answer::give_with_exception) {
      raise(VM_EXCEPTION);
    }
    return answer == Answer::give || answer == Answer::give_with_exception;
  }

  JNINativeInterface_ table;
  FakeEnv fake_env;
  Log log;
  Log faults;
  std::string pending;  // "class: message" of the pending exception, empty when none
  std::set<std::string, std::less<>> missing_classes;
  std::deque<std::string> classes;  // the jclass handles point here
  std::deque<FakeArray> arrays;  // the test's arrays and the bridge's results
  std::deque<View> views;
  Answer new_array_answer = Answer::give;
  jint register_status = JNI_OK;
  std::vector<std::tuple<std::string, std::string, void*>> registered;

  // The heap, as seen through the malloc and free hooks while `recording`.
  bool recording = false;
  int mallocs = 0;
  int refuse_malloc_number = 0;  // refuse this malloc of the call (1 = first)
  std::size_t refuse_malloc_from = SIZE_MAX;  // refuse requests of this size or more
  std::map<void*, std::size_t> live_blocks;
};

FakeVm& vm_of(JNIEnv* env) { return *reinterpret_cast<FakeEnv*>(env)->vm; }

jclass fake_find_class(JNIEnv* env, const char* name) {
  FakeVm& vm = vm_of(env);
  vm.call(std::string("FindClass ") + name);
  if (vm.missing_classes.count(name) != 0) {
    vm.raise(std::string("java/lang/NoClassDefFoundError: ") + name);
    return nullptr;
  }
  vm.classes.emplace_back(name);
  return reinterpret_cast<jclass>(&vm.classes.back());
}

const std::string& class_name(jclass cls) { return *reinterpret_cast<const std::string*>(cls); }

jint fake_throw_new(JNIEnv* env, jclass cls, const char* message) {
  FakeVm& vm = vm_of(env);
  vm.call("ThrowNew " + class_name(cls) + ": " + message);
  vm.raise(class_name(cls) + ": " + message);
  return JNI_OK;
}

jthrowable fake_exception_occurred(JNIEnv* env) {
  FakeVm& vm = vm_of(env);
  vm.log.push_back("ExceptionOccurred");
  return vm.pending.empty() ? nullptr : reinterpret_cast<jthrowable>(&vm.pending);
}

jsize fake_get_array_length(JNIEnv* env, jarray handle) {
  FakeVm& vm = vm_of(env);
  FakeArray& array = FakeVm::of(handle);
  vm.call("GetArrayLength " + array.name);
  return array.claimed_len >= 0 ? array.claimed_len : static_cast<jsize>(array.bytes.size());
}

jbyte* fake_get_byte_array_elements(JNIEnv* env, jbyteArray handle, jboolean* is_copy) {
  FakeVm& vm = vm_of(env);
  FakeArray& array = FakeVm::of(handle);
  vm.call("GetByteArrayElements " + array.name);
  if (is_copy != nullptr) vm.faults.push_back("is-copy flag requested for " + array.name);
  if (!vm.play(array.answer)) return nullptr;
  View& view = vm.views.emplace_back(View{&array, array.bytes});
  view.copy.insert(view.copy.end(), CANARY_LEN, CANARY);
  return view.copy.data();
}

void fake_release_byte_array_elements(JNIEnv* env, jbyteArray handle, jbyte* elems, jint mode) {
  FakeVm& vm = vm_of(env);
  FakeArray& array = FakeVm::of(handle);
  vm.log.push_back("ReleaseByteArrayElements " + array.name + " mode " + std::to_string(mode));
  for (View& view : vm.views) {
    if (view.copy.data() != elems) continue;
    if (view.array != &array) vm.faults.push_back("view released through another array");
    if (++view.releases > 1) vm.faults.push_back("view of " + array.name + " released twice");
    std::vector<jbyte> expected = array.bytes;
    expected.insert(expected.end(), CANARY_LEN, CANARY);
    if (view.copy != expected) vm.faults.push_back("view of " + array.name + " was written");
    return;
  }
  vm.faults.push_back("release of elements never given out, for " + array.name);
}

jbyteArray fake_new_byte_array(JNIEnv* env, jsize len) {
  FakeVm& vm = vm_of(env);
  vm.call("NewByteArray " + std::to_string(len));
  if (len < 0) vm.faults.push_back("negative array length");
  if (!vm.play(vm.new_array_answer)) return nullptr;
  vm.arrays.push_back({"result", std::vector<jbyte>(static_cast<std::size_t>(len > 0 ? len : 0))});
  return reinterpret_cast<jbyteArray>(&vm.arrays.back());
}

void fake_set_byte_array_region(JNIEnv* env, jbyteArray handle, jsize start, jsize len,
                                const jbyte* bytes) {
  FakeVm& vm = vm_of(env);
  FakeArray& array = FakeVm::of(handle);
  vm.call("SetByteArrayRegion " + array.name + " " + std::to_string(start) + " " +
          std::to_string(len));
  if (start < 0 || len < 0 ||
      static_cast<std::size_t>(start) + static_cast<std::size_t>(len) > array.bytes.size()) {
    vm.faults.push_back("region outside the array");
    return;
  }
  std::copy(bytes, bytes + len, array.bytes.begin() + start);
}

jint fake_register_natives(JNIEnv* env, jclass cls, const JNINativeMethod* methods, jint count) {
  FakeVm& vm = vm_of(env);
  vm.call("RegisterNatives " + class_name(cls) + " " + std::to_string(count));
  for (jint i = 0; i < count; ++i) {
    vm.registered.emplace_back(methods[i].name, methods[i].signature, methods[i].fnPtr);
  }
  return vm.register_status;
}

// Every slot the bridge may not use holds one of these. They are called
// through pointers of other types; that is harmless on the ABIs we build
// for, since a trap never returns.
template <std::size_t Slot>
void trap() {
  std::fprintf(stderr, "the bridge called slot %zu of the JNI function table, not one it may use\n",
               Slot);
  std::abort();
}

using AnyFunction = void (*)();
constexpr std::size_t SLOTS = sizeof(JNINativeInterface_) / sizeof(AnyFunction);
static_assert(sizeof(JNINativeInterface_) % sizeof(AnyFunction) == 0);

template <std::size_t... Slot>
constexpr std::array<AnyFunction, SLOTS> make_traps(std::index_sequence<Slot...>) {
  return {&trap<Slot>...};
}
constexpr std::array<AnyFunction, SLOTS> TRAPS = make_traps(std::make_index_sequence<SLOTS>{});

FakeVm::FakeVm() {
  std::memcpy(&table, TRAPS.data(), sizeof table);
  table.FindClass = fake_find_class;
  table.ThrowNew = fake_throw_new;
  table.ExceptionOccurred = fake_exception_occurred;
  table.GetArrayLength = fake_get_array_length;
  table.GetByteArrayElements = fake_get_byte_array_elements;
  table.ReleaseByteArrayElements = fake_release_byte_array_elements;
  table.NewByteArray = fake_new_byte_array;
  table.SetByteArrayRegion = fake_set_byte_array_region;
  table.RegisterNatives = fake_register_natives;
  fake_env.env.functions = &table;
  fake_env.vm = this;
}

// The VM of the running test, whose heap counters the hooks fill.
FakeVm* g_vm = nullptr;

}  // namespace

extern "C" void* __wrap_malloc(std::size_t size) {
  FakeVm* vm = g_vm;
  if (vm == nullptr || !vm->recording) return __real_malloc(size);
  vm->recording = false;  // the bookkeeping below must not count itself
  ++vm->mallocs;
  void* block = nullptr;
  if (vm->mallocs == vm->refuse_malloc_number || size >= vm->refuse_malloc_from) {
    vm->log.push_back("malloc " + std::to_string(size) + " refused");
  } else {
    block = __real_malloc(size);
    vm->log.push_back("malloc " + std::to_string(size));
    vm->live_blocks[block] = size;
  }
  vm->recording = true;
  return block;
}

extern "C" void __wrap_free(void* block) {
  FakeVm* vm = g_vm;
  if (vm == nullptr || !vm->recording) return __real_free(block);
  vm->recording = false;
  auto it = vm->live_blocks.find(block);
  if (it == vm->live_blocks.end()) {
    vm->faults.push_back(block == nullptr ? "free of null" : "free of a block not from malloc");
  } else {
    vm->log.push_back("free " + std::to_string(it->second));
    vm->live_blocks.erase(it);
  }
  __real_free(block);
  vm->recording = true;
}

namespace {

Bytes bytes_in(jbyteArray handle) {
  const auto& bytes = FakeVm::of(handle).bytes;
  return Bytes(bytes.begin(), bytes.end());
}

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
  void SetUp() override { g_vm = &vm_; }
  void TearDown() override {
    g_vm = nullptr;
    EXPECT_EQ(vm_.faults, Log{});
    for (const View& view : vm_.views)
      EXPECT_EQ(view.releases, 1) << "view of " << view.array->name;
    EXPECT_TRUE(vm_.live_blocks.empty()) << vm_.live_blocks.size() << " blocks not freed";
  }

  // Calls an entry point with the heap hooks recording. makePassword takes
  // only the key.
  jbyteArray call(Entry entry, jbyteArray data, jbyteArray key) {
    vm_.recording = true;
    vm_.mallocs = 0;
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
    vm_.recording = false;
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

  vm_.log.clear();
  jbyteArray out = make_password(nullptr);
  CryptKey expected;
  derive_key(CONFIGURED_KEY.data(), static_cast<std::int32_t>(CONFIGURED_KEY.size()), &expected);
  const std::size_t n = std::min<std::size_t>(CONFIGURED_KEY.size(), 16);
  EXPECT_EQ(vm_.log, (Log{"NewByteArray " + std::to_string(n), "ExceptionOccurred",
                          "SetByteArrayRegion result 0 " + std::to_string(n)}));
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(to_hex(bytes_in(out)), to_hex(Bytes(expected.bytes, expected.bytes + n)));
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
// configured bytes padded to 16, or their MD5 digest computed here by
// OpenSSL (when the host has it) and taken from a table of published
// digests for the factory key and the sanitizer build's key (openssl md5).
TEST(DefaultKey, DerivedAtBuildTimeFromTheConfiguredKey) {
  const std::string derived =
      to_hex(Bytes(default_cipher_key.bytes, default_cipher_key.bytes + 16));
  ASSERT_EQ(to_hex(Bytes(default_key, default_key + default_key_len)), to_hex(CONFIGURED_KEY));
  if (CONFIGURED_KEY.size() <= 16) {
    Bytes padded = CONFIGURED_KEY;
    padded.resize(16, 0);
    EXPECT_EQ(derived, to_hex(padded));
    return;
  }
  struct Known {
    std::string_view key, md5;
  };
  constexpr Known KNOWN[] = {
      {"KQW!~+=!+~ZUVZ)?-P]{]", "8f065c6257f66741143b511982011e32"},  // the factory key
      {"sanitizer build key", "3baddabbed3276ab51a69ef13f984375"},  // make test's sanitize key
  };
  bool checked = false;
  for (const auto& k : KNOWN) {
    if (CONFIGURED_KEY != bytes_of(k.key)) continue;
    EXPECT_EQ(derived, k.md5);
    checked = true;
  }
#ifdef CRYPTOR_HAVE_OPENSSL
  std::uint8_t md[EVP_MAX_MD_SIZE];
  unsigned md_len = 0;
  ASSERT_EQ(
      EVP_Digest(CONFIGURED_KEY.data(), CONFIGURED_KEY.size(), md, &md_len, EVP_md5(), nullptr), 1);
  EXPECT_EQ(derived, to_hex(Bytes(md, md + md_len)));
  checked = true;
#endif
  if (!checked) GTEST_SKIP() << "no independent MD5 of this default key on this build";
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
