// The addon under index.js: each function takes the Uint8Arrays that index.js
// has checked and the output range it has reserved, calls the C API of
// libcryptor.h once and returns its result as a number. index.js turns the
// numbers into Buffers and errors; no format, key or length rule lives here
// or there, only in the library.
#include <napi.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "libcryptor.h"

namespace {

// A view of the bytes of one Uint8Array.
struct Bytes {
  const std::uint8_t* data;
  std::int32_t len;
};

// A byte of no array: the pointer of an empty key, which must not be null (a
// null key is the default key) where an empty view may have none.
constexpr std::uint8_t NO_BYTES[1] = {0};

// The hot functions read their arguments with Node-API itself: one
// napi_get_typedarray_info per array, where Napi::Uint8Array makes two, is
// most of the cost of a 16-byte call.

// Args reads up to six arguments of a call; those not passed are null.
struct Args {
  static constexpr std::size_t MAX = 6;
  napi_value v[MAX];
  Args(napi_env env, napi_callback_info info) : v{} {
    std::size_t argc = MAX;
    napi_get_cb_info(env, info, &argc, v, nullptr, nullptr);
    for (std::size_t i = argc; i < MAX; ++i)
      v[i] = nullptr;
  }
};

// view returns the bytes of a Uint8Array; len is -1 when the value is no
// typed array or its length does not fit the C API's signed 32-bit lengths
// (index.js refuses those first). index.js passes only Uint8Arrays; the type
// is not asked for, which costs a test per kind of array, since the length
// of any other kind counts its elements, which are never more than its
// bytes.
Bytes view(napi_env env, napi_value value) {
  std::size_t n = 0;
  void* data = nullptr;
  if (value == nullptr ||
      napi_get_typedarray_info(env, value, nullptr, &n, &data, nullptr, nullptr) != napi_ok ||
      n > INT32_MAX)
    return {nullptr, -1};
  return {n == 0 ? NO_BYTES : static_cast<const std::uint8_t*>(data), static_cast<std::int32_t>(n)};
}

// key_view returns the key bytes, or a null pointer (the default key) for a
// null or undefined argument.
Bytes key_view(napi_env env, napi_value value) {
  const Bytes key = view(env, value);
  if (key.len >= 0) return key;
  napi_valuetype t;
  if (value == nullptr ||
      (napi_typeof(env, value, &t) == napi_ok && (t == napi_null || t == napi_undefined)))
    return {nullptr, 0};
  return key;
}

// Out is the output range of a call: cap bytes at offset off of an
// ArrayBuffer (index.js's pool or a buffer of the call's own); cap is -1 when
// the arguments are not such a range.
struct Out {
  std::uint8_t* data;
  std::int32_t cap;
};
Out out_range(napi_env env, napi_value buffer, napi_value offset, napi_value cap) {
  void* data = nullptr;
  std::size_t size = 0;
  std::int32_t off = -1, n = -1;
  if (buffer == nullptr || offset == nullptr || cap == nullptr ||
      napi_get_arraybuffer_info(env, buffer, &data, &size) != napi_ok ||
      napi_get_value_int32(env, offset, &off) != napi_ok ||
      napi_get_value_int32(env, cap, &n) != napi_ok || off < 0 || n < 0 ||
      static_cast<std::size_t>(off) > size ||
      static_cast<std::size_t>(n) > size - static_cast<std::size_t>(off))
    return {nullptr, -1};
  return {static_cast<std::uint8_t*>(data) + off, n};
}

napi_value number(napi_env env, std::int32_t r) {
  napi_value v = nullptr;
  napi_create_int32(env, r, &v);
  return v;
}

bool truthy(napi_env env, napi_value value) {
  bool b = false;
  napi_value v;
  if (value != nullptr && napi_coerce_to_bool(env, value, &v) == napi_ok)
    napi_get_value_bool(env, v, &b);
  return b;
}

// decrypt_into runs the lenient or the strict decrypt; a refusal leaves no
// decrypted byte in out. The C API reads no input and returns 0 for an empty
// one, which is no ciphertext: that is a refusal here.
std::int32_t decrypt_into(Bytes in, Bytes key, Out out, bool strict) {
  if (in.len <= 0) return CRYPTOR_E_DECRYPT;
  const std::int32_t r =
      strict ? cryptor_decrypt_strict(in.data, in.len, key.data, key.len, out.data, out.cap)
             : cryptor_decrypt(in.data, in.len, key.data, key.len, out.data, out.cap);
  if (r < 0 && out.cap > 0) std::memset(out.data, 0, static_cast<std::size_t>(out.cap));
  return r;
}

// encrypt(data, key | null, buffer, offset, cap) -> cryptor_encrypt's result
napi_value Encrypt(napi_env env, napi_callback_info info) {
  const Args a(env, info);
  const Bytes in = view(env, a.v[0]);
  const Bytes key = key_view(env, a.v[1]);
  const Out out = out_range(env, a.v[2], a.v[3], a.v[4]);
  const std::int32_t r =
      in.len < 0 || key.len < 0 || out.cap < 0
          ? CRYPTOR_E_SIZE
          : cryptor_encrypt(in.data, in.len, key.data, key.len, out.data, out.cap);
  return number(env, r);
}

// decrypt(data, key | null, buffer, offset, cap, strict) -> the plaintext
// length or a negative code
napi_value Decrypt(napi_env env, napi_callback_info info) {
  const Args a(env, info);
  const Bytes in = view(env, a.v[0]);
  const Bytes key = key_view(env, a.v[1]);
  const Out out = out_range(env, a.v[2], a.v[3], a.v[4]);
  const std::int32_t r = in.len < 0 || key.len < 0 || out.cap < 0
                             ? CRYPTOR_E_DECRYPT
                             : decrypt_into(in, key, out, truthy(env, a.v[5]));
  return number(env, r);
}

// makePassword(key | null, buffer, offset, cap) -> cryptor_make_password's
// count; cap is at least CRYPTOR_PASSWORD_MAX.
napi_value MakePassword(napi_env env, napi_callback_info info) {
  const Args a(env, info);
  const Bytes key = key_view(env, a.v[0]);
  const Out out = out_range(env, a.v[1], a.v[2], a.v[3]);
  std::int32_t r = CRYPTOR_E_SIZE;
  if (key.len >= 0 && out.cap >= CRYPTOR_PASSWORD_MAX)
    r = cryptor_make_password(key.data, key.len, out.data);
  return number(env, r);
}

// teaFramedEncrypt(data, key, buffer, offset, cap) -> cryptor_tea_framed_encrypt's result
napi_value TeaFramedEncrypt(napi_env env, napi_callback_info info) {
  const Args a(env, info);
  const Bytes in = view(env, a.v[0]);
  const Bytes key = view(env, a.v[1]);
  const Out out = out_range(env, a.v[2], a.v[3], a.v[4]);
  const std::int32_t r =
      in.len < 0 || key.len < 0 || out.cap < 0
          ? CRYPTOR_E_SIZE
          : cryptor_tea_framed_encrypt(in.data, in.len, key.data, key.len, out.data, out.cap);
  return number(env, r);
}

// teaFramedDecrypt(data, key, buffer, offset, cap) -> cryptor_tea_framed_decrypt's result
napi_value TeaFramedDecrypt(napi_env env, napi_callback_info info) {
  const Args a(env, info);
  const Bytes in = view(env, a.v[0]);
  const Bytes key = view(env, a.v[1]);
  const Out out = out_range(env, a.v[2], a.v[3], a.v[4]);
  const std::int32_t r =
      in.len < 0 || key.len < 0 || out.cap < 0
          ? CRYPTOR_E_SIZE
          : cryptor_tea_framed_decrypt(in.data, in.len, key.data, key.len, out.data, out.cap);
  return number(env, r);
}

// A cipher call on the libuv pool. The constructor, on the JS thread, copies
// the input into the output array and the key into the worker, so the
// caller may change or drop both at once; the pool thread then works in
// place in the output array, which the worker holds until the promise
// settles and which no JS code sees before.
class CipherWorker final : public Napi::AsyncWorker {
 public:
  enum class Op { ENCRYPT, DECRYPT, DECRYPT_STRICT };

  CipherWorker(Napi::Env env, Op op, Bytes in, Bytes key, napi_value buffer, Out out)
      : Napi::AsyncWorker(env, "libcryptor"),
        deferred_(Napi::Promise::Deferred::New(env)),
        buffer_ref_(Napi::Persistent(Napi::Object(env, buffer))),
        op_(op),
        out_(out),
        in_len_(in.len),
        default_key_(key.data == nullptr),
        key_len_(key.len) {
    if (in.len > 0 && in.len <= out_.cap)
      std::memcpy(out_.data, in.data, static_cast<std::size_t>(in.len));
    if (key.data != nullptr && key.len > 0) key_.assign(key.data, key.data + key.len);
  }

  ~CipherWorker() override {
    // The key copy is the caller's secret: wiped through a volatile pointer
    // so that the store is not dropped as dead.
    volatile std::uint8_t* p = key_.data();
    for (std::size_t i = 0; i < key_.size(); ++i)
      p[i] = 0;
  }

  Napi::Promise Promise() const { return deferred_.Promise(); }

 protected:
  void Execute() override {
    const Bytes key =
        default_key_ ? Bytes{nullptr, 0} : Bytes{key_.empty() ? NO_BYTES : key_.data(), key_len_};
    const Bytes in{out_.data, in_len_};
    if (in_len_ < 0 || key_len_ < 0 || out_.cap < 0 || in_len_ > out_.cap) {
      result_ = op_ == Op::ENCRYPT ? CRYPTOR_E_SIZE : CRYPTOR_E_DECRYPT;
    } else if (op_ == Op::ENCRYPT) {
      result_ = cryptor_encrypt(in.data, in.len, key.data, key.len, out_.data, out_.cap);
    } else {
      result_ = decrypt_into(in, key, out_, op_ == Op::DECRYPT_STRICT);
    }
  }

  void OnOK() override { deferred_.Resolve(Napi::Number::New(Env(), result_)); }

 private:
  Napi::Promise::Deferred deferred_;
  Napi::ObjectReference buffer_ref_;
  Op op_;
  Out out_;
  std::int32_t in_len_;
  bool default_key_;
  std::int32_t key_len_;  // -1: not a key, refused
  std::vector<std::uint8_t> key_;
  std::int32_t result_ = 0;
};

// queue starts the worker of one call on the pool and returns its promise;
// an input or key that is not a Uint8Array makes it resolve to a refusal.
napi_value queue(napi_env env, napi_callback_info info, bool decrypt) {
  const Args a(env, info);
  CipherWorker::Op op = CipherWorker::Op::ENCRYPT;
  if (decrypt)
    op = truthy(env, a.v[5]) ? CipherWorker::Op::DECRYPT_STRICT : CipherWorker::Op::DECRYPT;
  const Out out = out_range(env, a.v[2], a.v[3], a.v[4]);
  if (out.cap < 0) return number(env, CRYPTOR_E_SIZE);
  auto* worker =
      new CipherWorker(Napi::Env(env), op, view(env, a.v[0]), key_view(env, a.v[1]), a.v[2], out);
  const Napi::Promise promise = worker->Promise();
  worker->Queue();
  return promise;
}

// encryptAsync(data, key | null, buffer, offset, cap) -> Promise of encrypt's result
napi_value EncryptAsync(napi_env env, napi_callback_info info) { return queue(env, info, false); }

// decryptAsync(data, key | null, buffer, offset, cap, strict) -> Promise of decrypt's result
napi_value DecryptAsync(napi_env env, napi_callback_info info) { return queue(env, info, true); }

// function makes a JS function of a plain Node-API callback, which
// node-addon-api's own wrapper would make dearer to call.
Napi::Function function(napi_env env, const char* name, napi_callback cb) {
  napi_value f = nullptr;
  napi_create_function(env, name, NAPI_AUTO_LENGTH, cb, nullptr, &f);
  return Napi::Function(env, f);
}

Napi::Object Init(Napi::Env env, Napi::Object exports) {
  exports.Set("encrypt", function(env, "encrypt", Encrypt));
  exports.Set("decrypt", function(env, "decrypt", Decrypt));
  exports.Set("makePassword", function(env, "makePassword", MakePassword));
  exports.Set("teaFramedEncrypt", function(env, "teaFramedEncrypt", TeaFramedEncrypt));
  exports.Set("teaFramedDecrypt", function(env, "teaFramedDecrypt", TeaFramedDecrypt));
  exports.Set("encryptAsync", function(env, "encryptAsync", EncryptAsync));
  exports.Set("decryptAsync", function(env, "decryptAsync", DecryptAsync));
  exports.Set("version", Napi::String::New(env, cryptor_version()));
  return exports;
}

}  // namespace

NODE_API_MODULE(libcryptor, Init)
