#include "bridge/bridge.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "base/wipe.h"
#include "cryptor/cryptor.h"
#include "cryptor/default_key.h"

using namespace cryptor;  // the library's C++ API

namespace {

// Throws class_path with message and returns null. A missing class leaves the
// VM's NoClassDefFoundError pending instead.
jbyteArray throw_new(JNIEnv* env, const char* class_path, const char* message) {
  jclass cls = env->FindClass(class_path);
  if (cls != nullptr) env->ThrowNew(cls, message);
  return nullptr;
}

jbyteArray throw_out_of_memory(JNIEnv* env) {
  return throw_new(env, "java/lang/OutOfMemoryError", "data too large");
}

jbyteArray throw_bad_data(JNIEnv* env) {
  return throw_new(env, "java/lang/RuntimeException", "Bad encrypted data");
}

// Ends a call whose view could not be had, once everything
// acquired before it is released. The VM may refuse a view without raising
// anything (JNI allows it); that is still a failure, reported as out of
// memory. An exception the VM raised stays pending as it is.
jbyteArray refused(JNIEnv* env) {
  if (env->ExceptionOccurred() != nullptr) return nullptr;
  return throw_out_of_memory(env);
}

// Returns a new Java array holding the len bytes at bytes, or null with an
// exception pending: the VM's own, or OutOfMemoryError when the VM returned
// no array and raised nothing.
jbyteArray new_java_bytes(JNIEnv* env, const std::uint8_t* bytes, std::int32_t len) {
  jbyteArray array = env->NewByteArray(len);
  if (env->ExceptionOccurred() != nullptr) return nullptr;
  if (array == nullptr) return throw_out_of_memory(env);
  env->SetByteArrayRegion(array, 0, len, reinterpret_cast<const jbyte*>(bytes));
  return array;
}

// JavaBytes is the view of one Java byte array for one call: pinned by the
// constructor, released with mode 0 (copy back and free the view) by
// release() or the destructor. The bridge never writes into a view, so the
// copy-back leaves the array as it was. A null array is an empty view.
class JavaBytes {
 public:
  JavaBytes(JNIEnv* env, jbyteArray array) : env_(env), array_(array) {
    if (array == nullptr) return;
    size_ = env->GetArrayLength(array);
    elems_ = env->GetByteArrayElements(array, nullptr);
    failed_ = elems_ == nullptr || env->ExceptionOccurred() != nullptr;
  }
  ~JavaBytes() { release(); }
  JavaBytes(const JavaBytes&) = delete;
  JavaBytes& operator=(const JavaBytes&) = delete;

  // failed is true when the VM gave no bytes or raised an exception while
  // giving them; the caller releases what it holds and returns null.
  bool failed() const { return failed_; }
  const std::uint8_t* data() const { return reinterpret_cast<const std::uint8_t*>(elems_); }
  std::int32_t size() const { return size_; }

  // release gives the view back now; a second call does nothing.
  void release() {
    if (elems_ == nullptr) return;
    env_->ReleaseByteArrayElements(array_, elems_, 0);
    elems_ = nullptr;
  }

 private:
  JNIEnv* env_;
  jbyteArray array_;
  jbyte* elems_ = nullptr;
  std::int32_t size_ = 0;
  bool failed_ = false;
};

// HeapBuffer owns one block of len + extra bytes from malloc, wiped and
// freed by release() or the destructor on every path: it holds plaintext on
// one side of the cipher or the other. It is empty (false) when that sum
// would not fit a signed 32-bit value or malloc fails. An empty request still gets a
// one-byte block, so that "no memory" never depends on how malloc treats 0.
class HeapBuffer {
 public:
  HeapBuffer(std::int32_t len, std::int32_t extra) {
    if (len < 0 || len > INT32_MAX - extra) return;
    const std::int32_t cap = len + extra;  // cannot overflow: checked above
    size_ = cap > 0 ? static_cast<std::size_t>(cap) : 1;
    data_ = static_cast<std::uint8_t*>(std::malloc(size_));
    if (data_ != nullptr) cap_ = cap;
  }
  ~HeapBuffer() { release(); }
  HeapBuffer(const HeapBuffer&) = delete;
  HeapBuffer& operator=(const HeapBuffer&) = delete;

  explicit operator bool() const { return data_ != nullptr; }
  std::uint8_t* data() const { return data_; }
  std::int32_t cap() const { return cap_; }

  // release wipes and frees the block now; a second call does nothing.
  void release() {
    if (data_ == nullptr) return;
    secure_wipe(data_, size_);
    std::free(data_);
    data_ = nullptr;
    cap_ = 0;
  }

 private:
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;  // what malloc was asked for
  std::int32_t cap_ = 0;
};

// KeyBytes is the key of one call: a view of the caller's key array, or,
// when that array is null, default_cipher_key, the default key already
// derived, read in place as a 16-byte key (which derives to itself). An
// empty array is an empty key, not the default.
class KeyBytes {
 public:
  KeyBytes(JNIEnv* env, jbyteArray key) : use_default_(key == nullptr), view_(env, key) {}

  // failed is true when the view was refused.
  bool failed() const { return !use_default_ && view_.failed(); }
  const std::uint8_t* data() const {
    return use_default_ ? default_cipher_key.bytes : view_.data();
  }
  std::int32_t size() const {
    return use_default_ ? static_cast<std::int32_t>(sizeof default_cipher_key.bytes) : view_.size();
  }

  // release gives the view back; a second call, or a call for the default
  // key, does nothing.
  void release() { view_.release(); }

 private:
  bool use_default_;
  JavaBytes view_;
};

}  // namespace

// Each entry point acquires the data view, the key and the scratch buffer in
// that order, and gives them back in the order key, data view, scratch
// buffer; the release order is part of the contract, so the first two are
// ended explicitly, and the scratch buffer goes when the function returns,
// after its bytes are in the result array.

// Java: static native byte[] encrypt(Context context, byte[] data, byte[] key)
extern "C" JNIEXPORT jbyteArray JNICALL Java_com_vantrel_ostyx_OstyxCryptor_encrypt(
    JNIEnv* env, jobject /*receiver*/, jobject /*context*/, jbyteArray data, jbyteArray key) {
  if (data == nullptr) return nullptr;
  JavaBytes in(env, data);
  if (in.failed()) {
    in.release();
    return refused(env);
  }
  KeyBytes k(env, key);
  if (k.failed()) {
    k.release();
    in.release();
    return refused(env);
  }
  HeapBuffer out(in.size(), /*extra=*/8);
  if (!out) {
    k.release();
    in.release();
    return throw_out_of_memory(env);
  }
  // The capacity exceeds the ciphertext length by 1 to 4 bytes, and a length
  // too large to frame got no scratch above, so the cryptor does not refuse;
  // were it to, its -1 must not reach the copy as a length.
  const std::int32_t n =
      cryptor_encrypt(in.data(), in.size(), k.data(), k.size(), out.data(), out.cap());
  k.release();
  in.release();
  if (n < 0) return throw_out_of_memory(env);
  return new_java_bytes(env, out.data(), n);
}

// Java: static native byte[] decrypt(Context context, byte[] data, byte[] key)
extern "C" JNIEXPORT jbyteArray JNICALL Java_com_vantrel_ostyx_OstyxCryptor_decrypt(
    JNIEnv* env, jobject /*receiver*/, jobject /*context*/, jbyteArray data, jbyteArray key) {
  if (data == nullptr) return nullptr;
  JavaBytes in(env, data);
  if (in.failed()) {
    in.release();
    return refused(env);
  }
  KeyBytes k(env, key);
  if (k.failed()) {
    k.release();
    in.release();
    return refused(env);
  }
  // The cryptor decrypts in place and needs only the ciphertext's length, so
  // no slack is added: ciphertexts of up to 2^31 - 4 bytes, the longest that
  // encrypt makes, have a scratch size that fits.
  HeapBuffer out(in.size(), /*extra=*/0);
  if (!out) {
    k.release();
    in.release();
    return throw_out_of_memory(env);
  }
  const std::int32_t r =
      cryptor_decrypt(in.data(), in.size(), k.data(), k.size(), out.data(), out.cap());
  k.release();
  in.release();
  if (r <= 0) {
    out.release();
    return throw_bad_data(env);
  }
  return new_java_bytes(env, out.data(), r);
}

// Java: static native byte[] makePassword(Context context, byte[] key)
extern "C" JNIEXPORT jbyteArray JNICALL Java_com_vantrel_ostyx_OstyxCryptor_makePassword(
    JNIEnv* env, jobject /*receiver*/, jobject /*context*/, jbyteArray key) {
  // The default key's password is its derived key, cut to the setting's
  // length like any other key's.
  if (key == nullptr) {
    return new_java_bytes(env, default_cipher_key.bytes,
                          default_key_len < 16 ? default_key_len : 16);
  }
  JavaBytes k(env, key);
  if (k.failed()) {
    k.release();
    return refused(env);
  }
  CryptKey derived;
  const ScopedWipe wipe_derived(&derived, sizeof derived);
  derive_key(k.data(), k.size(), &derived);
  const std::int32_t n = k.size() < 16 ? k.size() : 16;
  k.release();
  return new_java_bytes(env, derived.bytes, n);
}

namespace {

// One row per native method, in this fixed order.
const JNINativeMethod NATIVE_METHODS[] = {
    {const_cast<char*>("makePassword"), const_cast<char*>("(Landroid/content/Context;[B)[B"),
     reinterpret_cast<void*>(&Java_com_vantrel_ostyx_OstyxCryptor_makePassword)},
    {const_cast<char*>("encrypt"), const_cast<char*>("(Landroid/content/Context;[B[B)[B"),
     reinterpret_cast<void*>(&Java_com_vantrel_ostyx_OstyxCryptor_encrypt)},
    {const_cast<char*>("decrypt"), const_cast<char*>("(Landroid/content/Context;[B[B)[B"),
     reinterpret_cast<void*>(&Java_com_vantrel_ostyx_OstyxCryptor_decrypt)},
};
static_assert(std::size(NATIVE_METHODS) == 3);

}  // namespace

std::int32_t register_natives(JNIEnv* env) {
  jclass cls = env->FindClass("com/vantrel/ostyx/OstyxCryptor");
  if (env->ExceptionOccurred() != nullptr || cls == nullptr) return -1;
  return env->RegisterNatives(cls, NATIVE_METHODS, static_cast<jint>(std::size(NATIVE_METHODS)));
}
