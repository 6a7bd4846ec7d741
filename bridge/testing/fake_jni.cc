/*
 * Puts a FakeVm behind a JNIEnv: a function table whose slots trap except for nine fakes, and
 * malloc and free hooks that share the same books. A fake gets from its env pointer to the VM and
 * logs the call; one that hands out a view or an array then lets answer choose the outcome and
 * play carry it out. The hooks have no env, so they reach the VM through g_vm, which is set only
 * between start_call and end_call. Views, result arrays and heap blocks draw on one request
 * counter, so a test can refuse the nth request whatever its kind. Broken rules are recorded and
 * the run goes on; broken_rules adds what is only known at the end.
 */
#include "bridge/testing/fake_jni.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

// The binaries that link this are linked with --wrap=malloc,--wrap=free: the
// bridge's calls reach the hooks at the end, which count them and can refuse
// one. The C++ runtime's own allocations do not pass through them.
extern "C" void* __real_malloc(std::size_t size);
extern "C" void __real_free(void* block);

namespace fake_jni {
namespace {

// The VM of the running call; thread-local so that libFuzzer's own threads
// never reach the books.
thread_local FakeVm* g_vm = nullptr;

// The cast holds because env is the first member of FakeEnv, so both have the same address; a
// field placed before it would break the fakes.
FakeVm& vm_of(JNIEnv* env) { return *reinterpret_cast<FakeEnv*>(env)->vm; }

const std::string& class_name(jclass cls) { return *reinterpret_cast<const std::string*>(cls); }

jclass fake_find_class(JNIEnv* env, const char* name) {
  FakeVm& vm = vm_of(env);
  vm.call(std::string("FindClass ") + name);
  if (vm.missing_classes.count(name) != 0) {
    vm.raise(std::string("java/lang/NoClassDefFoundError: ") + name);
    return nullptr;
  }
  // A deque keeps its elements where they are when it grows at the end, so handles given out
  // earlier stay valid.
  vm.classes.emplace_back(name);
  return reinterpret_cast<jclass>(&vm.classes.back());
}

jint fake_throw_new(JNIEnv* env, jclass cls, const char* message) {
  FakeVm& vm = vm_of(env);
  vm.call("ThrowNew " + class_name(cls) + ": " + message);
  // Raised only after call has logged the entry; the other way round, ThrowNew would be faulted
  // for its own exception.
  vm.raise(class_name(cls) + ": " + message);
  return JNI_OK;
}

jthrowable fake_exception_occurred(JNIEnv* env) {
  FakeVm& vm = vm_of(env);
  // Goes straight to the log, because call would record a fault in the very state this query is
  // meant for, a pending exception.
  vm.log.push_back("ExceptionOccurred");
  return vm.pending.empty() ? nullptr : reinterpret_cast<jthrowable>(&vm.pending);
}

jsize fake_get_array_length(JNIEnv* env, jarray handle) {
  FakeVm& vm = vm_of(env);
  FakeArray& array = FakeVm::of(handle);
  vm.call("GetArrayLength " + array.name);
  return array.claimed_len >= 0 ? array.claimed_len : static_cast<jsize>(array.bytes.size());
}

bool unchanged(const View& view, std::size_t canary) {
  const Bytes& bytes = view.array->bytes;
  // The length comes first, so that the two comparisons below stay inside the block. With 5 bytes
  // and a canary of 8, len is 13: bytes 0 to 4 must equal the array and bytes 5 to 12 must still
  // be CANARY.
  if (view.len != bytes.size() + canary) return false;
  if (!std::equal(bytes.begin(), bytes.end(), view.block.get())) return false;
  return std::all_of(view.block.get() + bytes.size(), view.block.get() + view.len,
                     [](std::uint8_t b) { return b == CANARY; });
}

jbyte* fake_get_byte_array_elements(JNIEnv* env, jbyteArray handle, jboolean* is_copy) {
  FakeVm& vm = vm_of(env);
  FakeArray& array = FakeVm::of(handle);
  vm.call("GetByteArrayElements " + array.name);
  if (is_copy != nullptr) vm.faults.push_back("is-copy flag requested for " + array.name);
  // give_with_exception passes this test, so the bridge then holds a view it has to release
  // although an exception is pending.
  if (!vm.play(vm.answer(Request::view, array.answer))) return nullptr;
  const std::size_t len = array.bytes.size() + vm.view_canary;
  View& view = vm.views.emplace_back(View{&array, std::make_unique<std::uint8_t[]>(len), len});
  std::copy(array.bytes.begin(), array.bytes.end(), view.block.get());
  std::fill(view.block.get() + array.bytes.size(), view.block.get() + len, CANARY);
  return reinterpret_cast<jbyte*>(view.block.get());
}

void fake_release_byte_array_elements(JNIEnv* env, jbyteArray handle, jbyte* elems, jint mode) {
  FakeVm& vm = vm_of(env);
  FakeArray& array = FakeVm::of(handle);
  vm.log.push_back("ReleaseByteArrayElements " + array.name + " mode " + std::to_string(mode));
  if (mode != 0)
    vm.faults.push_back("view of " + array.name + " released with mode " + std::to_string(mode));
  // Views are found by block address and stay in the deque with their memory after a release. A
  // second release therefore still finds its view, and no later view can take the same address.
  for (View& view : vm.views) {
    if (reinterpret_cast<jbyte*>(view.block.get()) != elems) continue;
    if (view.array != &array) vm.faults.push_back("view released through another array");
    if (++view.releases > 1) vm.faults.push_back("view of " + array.name + " released twice");
    if (!unchanged(view, vm.view_canary))
      vm.faults.push_back("view of " + array.name + " was written");
    return;
  }
  vm.faults.push_back("release of elements never given out, for " + array.name);
}

jbyteArray fake_new_byte_array(JNIEnv* env, jsize len) {
  FakeVm& vm = vm_of(env);
  vm.call("NewByteArray " + std::to_string(len));
  if (len < 0) vm.faults.push_back("negative array length");
  if (vm.result != nullptr) vm.faults.push_back("a second result array in one call");
  if (!vm.play(vm.answer(Request::array, vm.new_array_answer))) return nullptr;
  // A negative length makes an empty array; cast as it is, -1 would become the largest size_t.
  vm.arrays.push_back({"result", Bytes(static_cast<std::size_t>(len > 0 ? len : 0))});
  vm.result = &vm.arrays.back();
  return reinterpret_cast<jbyteArray>(vm.result);
}

void fake_set_byte_array_region(JNIEnv* env, jbyteArray handle, jsize start, jsize len,
                                const jbyte* bytes) {
  FakeVm& vm = vm_of(env);
  FakeArray& array = FakeVm::of(handle);
  vm.call("SetByteArrayRegion " + array.name + " " + std::to_string(start) + " " +
          std::to_string(len));
  if (&array != vm.result) vm.faults.push_back("region written into " + array.name);
  // Signs are tested before the casts, which would wrap a negative value, and the sum is taken in
  // size_t because it could overflow a jint. For an array of 8 bytes, start 4 with len 5 gives 9,
  // so nothing is copied.
  if (start < 0 || len < 0 ||
      static_cast<std::size_t>(start) + static_cast<std::size_t>(len) > array.bytes.size()) {
    vm.faults.push_back("region outside the array");
    return;
  }
  const auto* p = reinterpret_cast<const std::uint8_t*>(bytes);
  std::copy(p, p + len, array.bytes.begin() + start);
}

jint fake_register_natives(JNIEnv* env, jclass cls, const JNINativeMethod* methods, jint count) {
  FakeVm& vm = vm_of(env);
  vm.call("RegisterNatives " + class_name(cls) + " " + std::to_string(count));
  for (jint i = 0; i < count; ++i) {
    // The name and signature are copied into strings, and entries are recorded even when
    // register_status reports a failure.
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
constexpr std::size_t SLOTS = sizeof(JniFunctions) / sizeof(AnyFunction);
// The table is filled as a plain array of pointers, which needs its size to be a whole number of
// them.
static_assert(sizeof(JniFunctions) % sizeof(AnyFunction) == 0);

// Each slot gets its own instantiation of trap, which is how the abort message can give the slot's
// index.
template <std::size_t... Slot>
constexpr std::array<AnyFunction, SLOTS> make_traps(std::index_sequence<Slot...>) {
  return {&trap<Slot>...};
}
constexpr std::array<AnyFunction, SLOTS> TRAPS = make_traps(std::make_index_sequence<SLOTS>{});

}  // namespace

FakeVm::FakeVm() {
  // The traps go in first and the fakes then replace their slots; in the reverse order the copy
  // would wipe out the fakes.
  std::memcpy(&table_, TRAPS.data(), sizeof table_);
  table_.FindClass = fake_find_class;
  table_.ThrowNew = fake_throw_new;
  table_.ExceptionOccurred = fake_exception_occurred;
  table_.GetArrayLength = fake_get_array_length;
  table_.GetByteArrayElements = fake_get_byte_array_elements;
  table_.ReleaseByteArrayElements = fake_release_byte_array_elements;
  table_.NewByteArray = fake_new_byte_array;
  table_.SetByteArrayRegion = fake_set_byte_array_region;
  table_.RegisterNatives = fake_register_natives;
  // env points into this same object, so a copied FakeVm would still use the table of the one it
  // came from; hence the deleted copies.
  fake_env_.env.functions = &table_;
  fake_env_.vm = this;
}

jbyteArray FakeVm::array(std::string name, const Bytes& bytes) {
  arrays.push_back({std::move(name), bytes});
  return reinterpret_cast<jbyteArray>(&arrays.back());
}

// Only the per-call books are reset. The log, faults, views, live blocks and a pending exception
// carry over, so an exception left by one call puts a fault on the next call's first entry that
// goes through call.
void FakeVm::start_call() {
  mallocs = 0;
  requests = 0;
  refused = Request::none;
  result = nullptr;
  g_vm = this;
  recording = true;
}

void FakeVm::end_call() {
  recording = false;
  g_vm = nullptr;
}

Log FakeVm::broken_rules() const {
  Log broken = faults;
  for (const View& view : views) {
    if (view.releases != 1) {
      broken.push_back("view of " + view.array->name + " released " +
                       std::to_string(view.releases) + " times");
    }
  }
  if (!live_blocks.empty())
    broken.push_back(std::to_string(live_blocks.size()) + " blocks not freed");
  return broken;
}

void FakeVm::call(std::string entry) {
  if (!pending.empty()) faults.push_back(entry + " while " + pending + " is pending");
  log.push_back(std::move(entry));
}

Answer FakeVm::answer(Request kind, Answer own) {
  if (refused != Request::none) faults.push_back("asked for more after a refusal");
  // Requests are numbered from 0, so a refuse_request of -1 matches none. With 1, a view followed
  // by a malloc gives the view its own answer and the malloc the refusal.
  const Answer a = requests++ == refuse_request ? refusal : own;
  // give_with_exception counts as a refusal too, so a further request after it is a fault.
  if (a != Answer::give) refused = kind;
  return a;
}

bool FakeVm::play(Answer a) {
  if (a == Answer::null_with_exception || a == Answer::give_with_exception) raise(VM_EXCEPTION);
  return a == Answer::give || a == Answer::give_with_exception;
}

}  // namespace fake_jni

using fake_jni::FakeVm;

extern "C" void* __wrap_malloc(std::size_t size) {
  FakeVm* vm = fake_jni::g_vm;
  if (vm == nullptr || !vm->recording) return __real_malloc(size);
  vm->recording = false;  // the bookkeeping below must not count itself
  ++vm->mallocs;
  // mallocs has already been raised, so the first malloc is number 1 and a refuse_malloc_number of
  // 0 matches none.
  const bool counted = vm->mallocs == vm->refuse_malloc_number || size >= vm->refuse_malloc_from;
  void* block = nullptr;
  // An answer other than give means null here. play is not called, so a refused malloc leaves no
  // exception pending, whatever refusal says.
  if (vm->answer(fake_jni::Request::heap,
                 counted ? fake_jni::Answer::null_silently : fake_jni::Answer::give) !=
      fake_jni::Answer::give) {
    vm->log.push_back("malloc " + std::to_string(size) + " refused");
  } else {
    block = __real_malloc(size);
    vm->log.push_back("malloc " + std::to_string(size));
    vm->live_blocks[block] = size;
    if (block != nullptr) std::memset(block, fake_jni::HEAP_FILL, size);
  }
  vm->recording = true;
  return block;
}

extern "C" void __wrap_free(void* block) {
  FakeVm* vm = fake_jni::g_vm;
  // A block freed after end_call skips the books, so it stays in live_blocks and broken_rules
  // reports it.
  if (vm == nullptr || !vm->recording) return __real_free(block);
  vm->recording = false;
  auto it = vm->live_blocks.find(block);
  if (it == vm->live_blocks.end()) {
    vm->faults.push_back(block == nullptr ? "free of null" : "free of a block not from malloc");
  } else {
    vm->log.push_back("free " + std::to_string(it->second));
    // The scratch holds plaintext or ciphertext: it must be wiped, all of
    // it, before it goes back to the heap.
    const auto* bytes = static_cast<const std::uint8_t*>(block);
    // Counts over the size recorded at malloc, and has to read the block before it is really
    // freed. A block of 32 bytes with 31 of them zeroed leaves 1 and is a fault.
    const auto left =
        std::count_if(bytes, bytes + it->second, [](std::uint8_t b) { return b != 0; });
    if (left != 0) {
      vm->faults.push_back("block of " + std::to_string(it->second) + " bytes freed with " +
                           std::to_string(left) + " not wiped");
    }
    vm->live_blocks.erase(it);
  }
  __real_free(block);
  vm->recording = true;
}
