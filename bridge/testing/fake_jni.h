// A fake JNIEnv for the bridge's tests and its fuzz target: a Java VM of
// byte arrays that hands the bridge views, result arrays and (through the
// malloc and free hooks of fake_jni.cc, linked with --wrap=malloc,--wrap=free)
// heap blocks, records every call in order, and can refuse any of them.
// Only the JNI functions the bridge may use are fakes; every other slot of
// the function table aborts. Test code only: it lives in bridge/ because
// <jni.h> belongs to bridge/ alone, and nothing of the library includes it.
//
// Every rule the bridge breaks is appended to `faults` as it happens (a call
// other than ExceptionOccurred or a release while an exception is pending, a
// view released twice, with a mode other than 0 or after being written, a
// free of a block not from malloc, a block freed with a byte in it that is
// not zero, a request after a refusal ...), so a test sees them all and the
// fuzz target aborts on the first. Blocks are handed out filled with
// HEAP_FILL, so a block counts as wiped only when all of it was.
#pragma once

#include <jni.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

namespace fake_jni {

// The record of JNI function pointers a JNIEnv points to, by whichever name
// the <jni.h> in use gives it: OpenJDK's JNINativeInterface_ or Android's
// JNINativeInterface.
using JniFunctions = std::remove_const_t<std::remove_pointer_t<decltype(JNIEnv::functions)>>;

using Bytes = std::vector<std::uint8_t>;
using Log = std::vector<std::string>;

// How the fake VM answers a request for a view or an array.
enum class Answer {
  give,  // the bytes or the array
  null_with_exception,  // null with OutOfMemoryError pending: the usual refusal
  null_silently,  // null and nothing pending, which JNI also allows
  give_with_exception,  // the bytes or the array, but an exception pending
};

// What the bridge asked for: a view (GetByteArrayElements), a heap block
// (malloc) or a result array (NewByteArray).
enum class Request { none, view, heap, array };

// What a heap block holds when malloc hands it to the bridge.
inline constexpr std::uint8_t HEAP_FILL = 0xA5;

// The exception the fake VM raises when it refuses.
inline constexpr std::string_view VM_EXCEPTION =
    "java/lang/OutOfMemoryError: refused by the fake VM";

// A Java byte array of the fake VM; its address is the jbyteArray.
struct FakeArray {
  std::string name;
  Bytes bytes;
  std::int32_t claimed_len = -1;  // when set, the length reported without the memory
  Answer answer = Answer::give;  // for GetByteArrayElements
};

// A view given out by GetByteArrayElements: a copy of the array followed by
// the VM's view_canary bytes of CANARY, in a heap block of its own, as a
// copying VM hands out. With no canary the block ends where the bytes end,
// so ASan sees a read one past them.
struct View {
  FakeArray* array;
  std::unique_ptr<std::uint8_t[]> block;
  std::size_t len;
  int releases = 0;
};
inline constexpr std::uint8_t CANARY = 0x5a;

class FakeVm;

// The JNIEnv handed to the bridge; the fakes find their VM through it.
struct FakeEnv {
  JNIEnv env;
  FakeVm* vm;
};

class FakeVm {
 public:
  FakeVm();
  FakeVm(const FakeVm&) = delete;
  FakeVm& operator=(const FakeVm&) = delete;
  JNIEnv* env() { return &fake_env_.env; }

  // array makes a Java array of the bytes; name appears in the log.
  jbyteArray array(std::string name, const Bytes& bytes);
  static FakeArray& of(jarray handle) { return *reinterpret_cast<FakeArray*>(handle); }
  static Bytes bytes_in(jbyteArray handle) { return of(handle).bytes; }

  // start_call makes this the VM whose heap the hooks record, from now until
  // end_call, and starts the per-call books: mallocs, requests, refused and
  // result count from here. One VM records at a time per thread.
  void start_call();
  void end_call();

  // broken_rules returns faults, plus every view not released exactly once
  // and every heap block not freed.
  Log broken_rules() const;

  // The books, in order.
  Log log;
  Log faults;
  std::string pending;  // "class: message" of the pending exception, empty when none
  std::deque<FakeArray> arrays;  // the test's arrays and the bridge's results
  std::deque<View> views;
  std::map<void*, std::size_t> live_blocks;
  std::vector<std::tuple<std::string, std::string, void*>> registered;
  int mallocs = 0;  // of this call
  int requests = 0;  // views, heap blocks and result arrays asked for in this call
  Request refused = Request::none;  // what this call was refused, if anything
  FakeArray* result = nullptr;  // the last array NewByteArray made in this call

  // The answers.
  std::set<std::string, std::less<>> missing_classes;  // FindClass raises NoClassDefFoundError
  Answer new_array_answer = Answer::give;
  jint register_status = JNI_OK;
  int refuse_malloc_number = 0;  // refuse this malloc of the call (1 = first)
  std::size_t refuse_malloc_from = SIZE_MAX;  // refuse requests of this size or more
  int refuse_request = -1;  // refuse this request of the call (0 = first), whatever it is
  Answer refusal = Answer::null_with_exception;  // how refuse_request refuses a view or array
  std::size_t view_canary = 8;  // canary bytes after each view

  // For the fakes and the hooks. call records a JNI call other than a
  // release or an exception query; raise makes an exception pending.
  void call(std::string entry);
  void raise(std::string_view what) { pending = what; }
  // answer decides a request of the given kind whose own answer is own:
  // refuse_request overrides it. A refusal is recorded in `refused`.
  Answer answer(Request kind, Answer own);
  // play carries out an answer: raises the VM's exception where it says so
  // and returns whether the bytes or the array are handed out.
  bool play(Answer a);
  std::deque<std::string> classes;  // the jclass handles point here
  bool recording = false;

 private:
  JniFunctions table_;
  FakeEnv fake_env_;
};

}  // namespace fake_jni
