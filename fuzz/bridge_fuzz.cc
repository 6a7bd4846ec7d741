// The three JNI entry points through a fake JNIEnv of this target's own (the
// bridge suite's fake lives inside its test and logs every call; this one
// only keeps the books the checks need). Arbitrary data and key arrays, null
// arrays, genuine ciphertexts, and one refusal at a point the input chooses:
// a view, the heap (through --wrap=malloc,--wrap=free) or the result array.
// Every path must release every view exactly once with mode 0 and unwritten,
// free every block it took, call nothing but ExceptionOccurred and releases
// while an exception is pending, and end with exactly the documented result
// and exception.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "bridge/bridge.h"  // and with it the JNI types the fake implements
#include "cryptor/cryptor.h"
#include "fuzz/fuzz_util.h"

extern "C" void* __real_malloc(std::size_t size);
extern "C" void __real_free(void* block);

namespace {

using fuzz::Bytes;

constexpr std::string_view VM_EXCEPTION = "java/lang/OutOfMemoryError: refused by the fake VM";
constexpr std::string_view OUT_OF_MEMORY = "java/lang/OutOfMemoryError: data too large";
constexpr std::string_view BAD_DATA = "java/lang/RuntimeException: Bad encrypted data";

// How the fake answers the refused request.
enum class Refusal {
  null_with_exception,  // null and the VM's OutOfMemoryError pending
  null_silently,  // null and nothing pending, which JNI allows
  give_with_exception,  // the view or array, but an exception pending
};

struct FakeArray {
  Bytes bytes;
};

// A view of exactly the array's length, so ASan sees a read past it.
struct View {
  FakeArray* array;
  fuzz::HeapBytes copy;
  int releases = 0;
};

struct Vm;
struct FakeEnv {
  JNIEnv env;
  Vm* vm;
};

struct Vm {
  Vm();
  JNIEnv* env() { return &fake_env.env; }
  jbyteArray array(Bytes bytes) {
    arrays.push_back({std::move(bytes)});
    return reinterpret_cast<jbyteArray>(&arrays.back());
  }
  static FakeArray& of(jarray handle) { return *reinterpret_cast<FakeArray*>(handle); }

  // Every call but ExceptionOccurred and the releases.
  void call() { FUZZ_CHECK(pending.empty()); }
  // The next view, heap block or result array: whether to refuse it.
  bool refuse_next(bool heap) {
    FUZZ_CHECK(!refused);  // nothing more is asked for after a refusal
    refused = requests++ == refuse_at;
    refused_heap = refused && heap;
    return refused;
  }
  // Plays a refusal of a view or an array; true when the bytes are given.
  bool give_or_refuse() {
    if (!refuse_next(false)) return true;
    if (how != Refusal::null_silently) pending = VM_EXCEPTION;
    return how == Refusal::give_with_exception;
  }

  JNINativeInterface_ table;
  FakeEnv fake_env;
  std::string pending;
  std::deque<std::string> classes;
  std::deque<FakeArray> arrays;
  std::deque<View> views;
  int requests = 0;
  int refuse_at = -1;
  Refusal how = Refusal::null_with_exception;
  bool refused = false;
  bool refused_heap = false;
  bool recording = false;
  std::map<void*, std::size_t> live_blocks;
  FakeArray* result = nullptr;
};

Vm& vm_of(JNIEnv* env) { return *reinterpret_cast<FakeEnv*>(env)->vm; }

jclass find_class(JNIEnv* env, const char* name) {
  Vm& vm = vm_of(env);
  vm.call();
  return reinterpret_cast<jclass>(&vm.classes.emplace_back(name));
}

jint throw_new(JNIEnv* env, jclass cls, const char* message) {
  Vm& vm = vm_of(env);
  vm.call();
  vm.pending = *reinterpret_cast<const std::string*>(cls) + ": " + message;
  return JNI_OK;
}

jthrowable exception_occurred(JNIEnv* env) {
  Vm& vm = vm_of(env);
  return vm.pending.empty() ? nullptr : reinterpret_cast<jthrowable>(&vm.pending);
}

jsize get_array_length(JNIEnv* env, jarray handle) {
  vm_of(env).call();
  return static_cast<jsize>(Vm::of(handle).bytes.size());
}

jbyte* get_byte_array_elements(JNIEnv* env, jbyteArray handle, jboolean* is_copy) {
  Vm& vm = vm_of(env);
  vm.call();
  FUZZ_CHECK(is_copy == nullptr);
  if (!vm.give_or_refuse()) return nullptr;
  FakeArray& array = Vm::of(handle);
  View& view = vm.views.emplace_back(View{&array, fuzz::HeapBytes(array.bytes, 0)});
  return reinterpret_cast<jbyte*>(view.copy.data());
}

void release_byte_array_elements(JNIEnv* env, jbyteArray handle, jbyte* elems, jint mode) {
  Vm& vm = vm_of(env);
  FUZZ_CHECK(mode == 0);
  for (View& view : vm.views) {
    if (reinterpret_cast<jbyte*>(view.copy.data()) != elems) continue;
    FUZZ_CHECK(view.array == &Vm::of(handle));
    FUZZ_CHECK(++view.releases == 1);
    FUZZ_CHECK(view.copy.bytes() == view.array->bytes);
    return;
  }
  fuzz::fail("release of elements never given out", __FILE__, __LINE__);
}

jbyteArray new_byte_array(JNIEnv* env, jsize len) {
  Vm& vm = vm_of(env);
  vm.call();
  FUZZ_CHECK(len >= 0 && vm.result == nullptr);
  if (!vm.give_or_refuse()) return nullptr;
  vm.arrays.push_back({Bytes(static_cast<std::size_t>(len))});
  vm.result = &vm.arrays.back();
  return reinterpret_cast<jbyteArray>(vm.result);
}

void set_byte_array_region(JNIEnv* env, jbyteArray handle, jsize start, jsize len,
                           const jbyte* bytes) {
  Vm& vm = vm_of(env);
  vm.call();
  FakeArray& array = Vm::of(handle);
  FUZZ_CHECK(&array == vm.result && start == 0 &&
             static_cast<std::size_t>(len) == array.bytes.size());
  const auto* p = reinterpret_cast<const std::uint8_t*>(bytes);
  std::copy(p, p + len, array.bytes.begin());
}

template <std::size_t Slot>
void trap() {
  std::fprintf(stderr, "the bridge called slot %zu of the JNI function table\n", Slot);
  std::abort();
}
using AnyFunction = void (*)();
constexpr std::size_t SLOTS = sizeof(JNINativeInterface_) / sizeof(AnyFunction);
template <std::size_t... Slot>
constexpr std::array<AnyFunction, SLOTS> make_traps(std::index_sequence<Slot...>) {
  return {&trap<Slot>...};
}
constexpr std::array<AnyFunction, SLOTS> TRAPS = make_traps(std::make_index_sequence<SLOTS>{});

Vm::Vm() {
  std::memcpy(&table, TRAPS.data(), sizeof table);
  table.FindClass = find_class;
  table.ThrowNew = throw_new;
  table.ExceptionOccurred = exception_occurred;
  table.GetArrayLength = get_array_length;
  table.GetByteArrayElements = get_byte_array_elements;
  table.ReleaseByteArrayElements = release_byte_array_elements;
  table.NewByteArray = new_byte_array;
  table.SetByteArrayRegion = set_byte_array_region;
  fake_env.env.functions = &table;
  fake_env.vm = this;
}

// The VM of the running call; thread-local so that libFuzzer's own threads
// never reach the books.
thread_local Vm* g_vm = nullptr;

}  // namespace

extern "C" void* __wrap_malloc(std::size_t size) {
  Vm* vm = g_vm;
  if (vm == nullptr || !vm->recording) return __real_malloc(size);
  vm->recording = false;  // the books below must not count themselves
  void* block = vm->refuse_next(true) ? nullptr : __real_malloc(size);
  if (block != nullptr) vm->live_blocks[block] = size;
  vm->recording = true;
  return block;
}

extern "C" void __wrap_free(void* block) {
  Vm* vm = g_vm;
  if (vm == nullptr || !vm->recording) return __real_free(block);
  vm->recording = false;
  FUZZ_CHECK(vm->live_blocks.erase(block) == 1);
  __real_free(block);
  vm->recording = true;
}

namespace {

Bytes from_hex(std::string_view hex) {
  Bytes out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  return out;
}

// The configured default key, from the build settings.
const Bytes& default_key_bytes() {
  static const Bytes key = from_hex(CRYPTOR_FUZZ_DEFAULT_KEY_HEX);
  return key;
}

enum class Entry { encrypt, decrypt, make_password };

// What a call must end with when nothing is refused, from the cryptor's own
// contract: the result bytes, or the exception.
struct Outcome {
  bool has_result = false;
  Bytes result;
  std::string_view exception;
};

Outcome expected(Entry entry, const Bytes& data, const Bytes& key) {
  Outcome o;
  if (entry == Entry::make_password) {
    CryptKey derived;
    derive_key(key.data(), fuzz::len32(key), &derived);
    o.has_result = true;
    o.result.assign(derived.bytes, derived.bytes + std::min<std::size_t>(key.size(), 16));
    return o;
  }
  Bytes out(data.size() + 8);
  const std::int32_t n = entry == Entry::encrypt
                             ? cryptor_encrypt(data.data(), fuzz::len32(data), key.data(),
                                               fuzz::len32(key), out.data(), fuzz::len32(out))
                             : cryptor_decrypt(data.data(), fuzz::len32(data), key.data(),
                                               fuzz::len32(key), out.data(), fuzz::len32(out));
  if (n <= 0 && entry == Entry::decrypt) {
    o.exception = BAD_DATA;
    return o;
  }
  FUZZ_CHECK(n >= 0);
  o.has_result = true;
  o.result.assign(out.begin(), out.begin() + n);
  return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const auto entry = static_cast<Entry>(in.ConsumeIntegralInRange<int>(0, 2));
  const auto data_kind = in.ConsumeIntegralInRange<int>(0, 3);  // 0 null, 1 genuine
  const bool null_key = in.ConsumeIntegralInRange<int>(0, 3) == 0;
  const int refuse_at = in.ConsumeIntegralInRange<int>(-1, 4);
  const auto how = static_cast<Refusal>(in.ConsumeIntegralInRange<int>(0, 2));
  const Bytes key_bytes =
      in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange<std::size_t>(0, 40));
  Bytes payload = in.ConsumeRemainingBytes<std::uint8_t>();

  const Bytes& key = null_key ? default_key_bytes() : key_bytes;
  if (data_kind == 1) payload = expected(Entry::encrypt, payload, key).result;
  const bool null_data = data_kind == 0 && entry != Entry::make_password;
  Outcome want = expected(entry, payload, key);

  Vm vm;
  vm.refuse_at = refuse_at;
  vm.how = how;
  jbyteArray data_array = null_data ? nullptr : vm.array(payload);
  jbyteArray key_array = null_key ? nullptr : vm.array(key_bytes);
  int marker = 0;
  auto* receiver = reinterpret_cast<jobject>(&marker);
  g_vm = &vm;
  vm.recording = true;
  jbyteArray r = nullptr;
  switch (entry) {
    case Entry::encrypt:
      r = Java_com_vantrel_ostyx_OstyxCryptor_encrypt(vm.env(), receiver, receiver, data_array,
                                                      key_array);
      break;
    case Entry::decrypt:
      r = Java_com_vantrel_ostyx_OstyxCryptor_decrypt(vm.env(), receiver, receiver, data_array,
                                                      key_array);
      break;
    case Entry::make_password:
      r = Java_com_vantrel_ostyx_OstyxCryptor_makePassword(vm.env(), receiver, receiver, key_array);
      break;
  }
  vm.recording = false;
  g_vm = nullptr;

  // The books: every view released once, every block freed.
  for (const View& view : vm.views)
    FUZZ_CHECK(view.releases == 1);
  FUZZ_CHECK(vm.live_blocks.empty());

  if (null_data) {
    FUZZ_CHECK(r == nullptr && vm.pending.empty() && vm.requests == 0);
    return 0;
  }
  if (vm.refused) {
    // A refusal ends the call: the VM's exception as it is, or
    // OutOfMemoryError for a silent one or a refused heap block.
    const bool vm_raised = !vm.refused_heap && vm.how != Refusal::null_silently;
    FUZZ_CHECK(r == nullptr && vm.pending == (vm_raised ? VM_EXCEPTION : OUT_OF_MEMORY));
    return 0;
  }
  if (!want.has_result) {
    FUZZ_CHECK(r == nullptr && vm.pending == want.exception && vm.result == nullptr);
    return 0;
  }
  FUZZ_CHECK(r != nullptr && r == reinterpret_cast<jbyteArray>(vm.result) && vm.pending.empty());
  FUZZ_CHECK(vm.result->bytes == want.result);
  return 0;
}
