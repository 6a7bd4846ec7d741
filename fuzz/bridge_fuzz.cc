// The three JNI entry points through the bridge's fake JNIEnv
// (bridge/testing/fake_jni.h). Arbitrary data and key arrays, null arrays,
// genuine ciphertexts, and one refusal at a point the input chooses: a view,
// the heap (through --wrap=malloc,--wrap=free) or the result array. Every
// path must keep every rule the fake checks (each view released exactly
// once with mode 0 and unwritten, every block freed, nothing but
// ExceptionOccurred and releases while an exception is pending, nothing
// asked for after a refusal), and end with exactly the documented result and
// exception.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "bridge/bridge.h"
#include "bridge/testing/fake_jni.h"
#include "cryptor/cryptor.h"
#include "fuzz/fuzz_util.h"

using namespace cryptor;  // the library's C++ API

namespace {

using fake_jni::Answer;
using fake_jni::FakeVm;
using fake_jni::Request;
using fake_jni::VM_EXCEPTION;
using fuzz::Bytes;

constexpr std::string_view OUT_OF_MEMORY = "java/lang/OutOfMemoryError: data too large";
constexpr std::string_view BAD_DATA = "java/lang/RuntimeException: Bad encrypted data";

// How the fake answers the refused request.
constexpr Answer REFUSALS[] = {Answer::null_with_exception, Answer::null_silently,
                               Answer::give_with_exception};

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
  const Answer how = REFUSALS[in.ConsumeIntegralInRange<int>(0, 2)];
  const Bytes key_bytes =
      in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange<std::size_t>(0, 40));
  Bytes payload = in.ConsumeRemainingBytes<std::uint8_t>();

  const Bytes& key = null_key ? default_key_bytes() : key_bytes;
  if (data_kind == 1) payload = expected(Entry::encrypt, payload, key).result;
  const bool null_data = data_kind == 0 && entry != Entry::make_password;
  Outcome want = expected(entry, payload, key);

  FakeVm vm;
  vm.view_canary = 0;  // views end where their allocation ends, for ASan
  vm.refuse_request = refuse_at;
  vm.refusal = how;
  jbyteArray data_array = null_data ? nullptr : vm.array("data", payload);
  jbyteArray key_array = null_key ? nullptr : vm.array("key", key_bytes);
  int marker = 0;
  auto* receiver = reinterpret_cast<jobject>(&marker);
  vm.start_call();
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
  vm.end_call();

  // The books: every rule kept, every view released once, every block freed.
  const auto broken = vm.broken_rules();
  for (const auto& rule : broken)
    std::fprintf(stderr, "broken: %s\n", rule.c_str());
  FUZZ_CHECK(broken.empty());

  if (null_data) {
    FUZZ_CHECK(r == nullptr && vm.pending.empty() && vm.requests == 0);
    return 0;
  }
  if (vm.refused != Request::none) {
    // A refusal ends the call: the VM's exception as it is, or
    // OutOfMemoryError for a silent one or a refused heap block.
    const bool vm_raised = vm.refused != Request::heap && how != Answer::null_silently;
    FUZZ_CHECK(r == nullptr && vm.pending == (vm_raised ? VM_EXCEPTION : OUT_OF_MEMORY));
    return 0;
  }
  if (!want.has_result) {
    FUZZ_CHECK(r == nullptr && vm.pending == want.exception && vm.result == nullptr);
    return 0;
  }
  FUZZ_CHECK(r != nullptr && r == reinterpret_cast<jbyteArray>(vm.result) && vm.pending.empty());
  FUZZ_CHECK(vm.result->bytes == want.result);
  const std::string copy = "SetByteArrayRegion result 0 " + std::to_string(want.result.size());
  FUZZ_CHECK(std::count(vm.log.begin(), vm.log.end(), copy) == 1);
  return 0;
}
