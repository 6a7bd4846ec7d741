// The addon under index.js: each function takes the Uint8Arrays that index.js
// has checked (the batch calls: the caller's arrays as they are, which they
// check themselves, refusing with CRYPTOR_E_ARG what index.js then checks
// again to name the fault) and, for the synchronous one-message calls, the
// output range it has reserved, calls the C API of libcryptor.h once and
// returns its result:
// a number, or the memory the call wrote (the asynchronous and batch calls).
// index.js turns the results into Buffers and errors; no format, key or
// length rule lives here or there, only in the library.
//
// Memory: a synchronous call reads its inputs and writes its output range
// before it returns, and keeps no pointer into either. Its input may overlap
// its output range in any way (a view over an earlier result of the pool, for
// one): what overlaps is moved or copied first, since the C API allows only
// an output equal to its input. An asynchronous call copies its input and key
// into memory of its own before it returns, works there on the libuv pool and
// hands that memory to JavaScript as the result's Buffer, so no JavaScript
// code can detach or free what a pool thread reads or writes.
#include <napi.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "libcryptor.h"

namespace {

// An allocation failed: a code of the addon's own, beside the C API's.
constexpr ptrdiff_t E_MEMORY = -100;

// A view of the bytes of one Uint8Array; ok is false when the value is none.
struct Bytes {
  const std::uint8_t* data;
  std::size_t len;
  bool ok;
};

// A byte of no array: the pointer of an empty key, which must not be null (a
// null key is the default key) where an empty view may have none.
constexpr std::uint8_t NO_BYTES[1] = {0};

// wipe zeroes n bytes in a way the compiler keeps, however dead they look.
void wipe(void* p, std::size_t n) {
  if (n == 0) return;
  std::memset(p, 0, n);
  __asm__ __volatile__("" : : "r"(p) : "memory");
}

bool overlaps(const std::uint8_t* a, std::size_t a_len, const std::uint8_t* b, std::size_t b_len) {
  if (a_len == 0 || b_len == 0) return false;
  const auto x = reinterpret_cast<std::uintptr_t>(a);
  const auto y = reinterpret_cast<std::uintptr_t>(b);
  return x < y + b_len && y < x + a_len;
}

// Scratch owns a copy of some input bytes, wiped and freed when it goes.
class Scratch {
 public:
  Scratch() = default;
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  ~Scratch() {
    wipe(p_, n_);
    std::free(p_);
  }
  // copy replaces b's bytes with a copy of them; false when malloc fails.
  bool copy(Bytes* b) {
    p_ = static_cast<std::uint8_t*>(std::malloc(b->len));
    if (p_ == nullptr) return false;
    n_ = b->len;
    std::memcpy(p_, b->data, b->len);
    b->data = p_;
    return true;
  }

 private:
  std::uint8_t* p_ = nullptr;
  std::size_t n_ = 0;
};

// Args reads up to six arguments of a call; those not passed are null. Each
// argument is then read with one Node-API call, not through node-addon-api's
// wrappers, which make two: at 16 bytes the reads are most of a call's cost.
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

// view returns the bytes of a Uint8Array (or Uint8ClampedArray), read from
// the array itself: its prototype and properties are not consulted.
Bytes view(napi_env env, napi_value value) {
  napi_typedarray_type type;
  std::size_t n = 0;
  void* data = nullptr;
  if (value == nullptr ||
      napi_get_typedarray_info(env, value, &type, &n, &data, nullptr, nullptr) != napi_ok ||
      (type != napi_uint8_array && type != napi_uint8_clamped_array))
    return {nullptr, 0, false};
  return {static_cast<const std::uint8_t*>(data), n, true};
}

// key_view returns the key bytes (never a null pointer, even when empty), or
// a null pointer with length 0 (the default key) for null or undefined.
Bytes key_view(napi_env env, napi_value value) {
  const Bytes key = view(env, value);
  if (key.ok) return {key.len == 0 ? NO_BYTES : key.data, key.len, true};
  napi_valuetype t;
  if (value == nullptr ||
      (napi_typeof(env, value, &t) == napi_ok && (t == napi_null || t == napi_undefined)))
    return {nullptr, 0, true};
  return key;
}

// Out is the output range of a call: cap bytes at offset off of an
// ArrayBuffer (index.js's pool or a buffer of the call's own). A null or
// undefined buffer is no range (data null, cap 0): the call then only checks
// its arguments, as the C API does with no output. ok is false when the
// arguments are not such a range.
struct Out {
  std::uint8_t* data;
  std::size_t cap;
  bool ok;
};
Out out_range(napi_env env, napi_value buffer, napi_value offset, napi_value cap) {
  void* data = nullptr;
  std::size_t size = 0;
  // The ArrayBuffer is asked for first: it is every call's case, and the
  // type of the value is then not needed.
  if (buffer == nullptr || napi_get_arraybuffer_info(env, buffer, &data, &size) != napi_ok) {
    napi_valuetype t;
    if (buffer == nullptr ||
        (napi_typeof(env, buffer, &t) == napi_ok && (t == napi_null || t == napi_undefined)))
      return {nullptr, 0, true};
    return {nullptr, 0, false};
  }
  std::int64_t off = -1, n = -1;
  if (offset == nullptr || cap == nullptr ||
      napi_get_value_int64(env, offset, &off) != napi_ok ||
      napi_get_value_int64(env, cap, &n) != napi_ok || off < 0 || n < 0 ||
      static_cast<std::uint64_t>(off) > size ||
      static_cast<std::uint64_t>(n) > size - static_cast<std::size_t>(off))
    return {nullptr, 0, false};
  return {static_cast<std::uint8_t*>(data) + off, static_cast<std::size_t>(n), true};
}

napi_value number(napi_env env, ptrdiff_t r) {
  napi_value v = nullptr;
  napi_create_int64(env, static_cast<std::int64_t>(r), &v);
  return v;
}

bool truthy(napi_env env, napi_value value) {
  bool b = false;
  napi_value v;
  if (value != nullptr && napi_coerce_to_bool(env, value, &v) == napi_ok)
    napi_get_value_bool(env, v, &b);
  return b;
}

// The calls of the cryptor format, which may work in place.
enum class Op { ENCRYPT, DECRYPT, DECRYPT_LENIENT };

ptrdiff_t run(Op op, Bytes in, Bytes key, std::uint8_t* out, std::size_t cap) {
  switch (op) {
    case Op::ENCRYPT:
      return cryptor_encrypt(in.data, in.len, key.data, key.len, out, cap);
    case Op::DECRYPT:
      return cryptor_decrypt(in.data, in.len, key.data, key.len, out, cap);
    case Op::DECRYPT_LENIENT:
      break;
  }
  return cryptor_decrypt_lenient(in.data, in.len, key.data, key.len, out, cap);
}

// unalias copies the key when it overlaps out, and moves or copies the input
// when it overlaps out: into out itself when the call works in place, else
// into scratch. False when a copy cannot be allocated.
bool unalias(Bytes* in, Bytes* key, Out out, bool in_place, Scratch* key_copy, Scratch* in_copy) {
  if (key->data != nullptr && overlaps(key->data, key->len, out.data, out.cap) &&
      !key_copy->copy(key))
    return false;
  if (!overlaps(in->data, in->len, out.data, out.cap)) return true;
  if (in_place && in->data == out.data) return true;
  if (in_place && in->len <= out.cap) {
    std::memmove(out.data, in->data, in->len);
    in->data = out.data;
    return true;
  }
  return in_copy->copy(in);
}

// A refusal leaves no byte of the call's in the output range.
ptrdiff_t refused_clean(ptrdiff_t r, Out out) {
  if (r < 0) wipe(out.data, out.cap);
  return r;
}

// cipher(data, key | null, buffer, offset, cap) -> the C API's result
napi_value cipher(napi_env env, const Args& a, Op op) {
  Bytes in = view(env, a.v[0]);
  Bytes key = key_view(env, a.v[1]);
  const Out out = out_range(env, a.v[2], a.v[3], a.v[4]);
  if (!in.ok || !key.ok || !out.ok) return number(env, CRYPTOR_E_ARG);
  Scratch key_copy, in_copy;
  if (!unalias(&in, &key, out, true, &key_copy, &in_copy)) return number(env, E_MEMORY);
  return number(env, refused_clean(run(op, in, key, out.data, out.cap), out));
}

// encrypt(data, key | null, buffer, offset, cap) -> cryptor_encrypt's result
napi_value Encrypt(napi_env env, napi_callback_info info) {
  return cipher(env, Args(env, info), Op::ENCRYPT);
}

// decrypt(data, key | null, buffer | null, offset, cap, strict) -> the
// plaintext length or a negative code; with no buffer, CRYPTOR_E_SPACE for
// an input of a length some ciphertext has.
napi_value Decrypt(napi_env env, napi_callback_info info) {
  const Args a(env, info);
  return cipher(env, a, truthy(env, a.v[5]) ? Op::DECRYPT : Op::DECRYPT_LENIENT);
}

// makePassword(key | null, buffer, offset, cap) -> cryptor_make_password's
// count; cap is at least CRYPTOR_PASSWORD_MAX.
napi_value MakePassword(napi_env env, napi_callback_info info) {
  const Args a(env, info);
  const Bytes key = key_view(env, a.v[0]);
  const Out out = out_range(env, a.v[1], a.v[2], a.v[3]);
  if (!key.ok || !out.ok || out.cap < CRYPTOR_PASSWORD_MAX) return number(env, CRYPTOR_E_ARG);
  return number(env, cryptor_make_password(key.data, key.len, out.data));
}

// tea(data, key, buffer | null, offset, cap) -> the TEA framed call's result;
// the input is copied first when it overlaps the output range, which the C
// API does not allow at all.
napi_value tea(napi_env env, napi_callback_info info, bool decrypt) {
  const Args a(env, info);
  Bytes in = view(env, a.v[0]);
  Bytes key = view(env, a.v[1]);
  const Out out = out_range(env, a.v[2], a.v[3], a.v[4]);
  if (!in.ok || !key.ok || !out.ok) return number(env, CRYPTOR_E_ARG);
  if (key.len == 0) key.data = NO_BYTES;
  Scratch key_copy, in_copy;
  if (!unalias(&in, &key, out, false, &key_copy, &in_copy)) return number(env, E_MEMORY);
  const ptrdiff_t r =
      decrypt ? cryptor_tea_framed_decrypt(in.data, in.len, key.data, key.len, out.data, out.cap)
              : cryptor_tea_framed_encrypt(in.data, in.len, key.data, key.len, out.data, out.cap);
  return number(env, refused_clean(r, out));
}

napi_value TeaFramedEncrypt(napi_env env, napi_callback_info info) { return tea(env, info, false); }
napi_value TeaFramedDecrypt(napi_env env, napi_callback_info info) { return tea(env, info, true); }

// A cipher call on the libuv pool. The constructor, on the JS thread, copies
// the input into the worker's own buffer and the key into the worker, so the
// caller may change, transfer or drop both at once; the pool thread works in
// place in that buffer, which becomes the result's Buffer when the call
// succeeds. A refusal settles with its code, and the buffer is wiped.
class CipherWorker final : public Napi::AsyncWorker {
 public:
  // start returns the promise of a queued worker, or a refusal's code:
  // lengths that no call of op takes are refused before any allocation.
  static napi_value start(napi_env env, Op op, Bytes in, Bytes key) {
    if (!in.ok || !key.ok) return number(env, CRYPTOR_E_ARG);
    // The size of the buffer, or why no call takes this input: with no
    // output, the decrypts check the input's length only.
    ptrdiff_t size = 0;
    if (op == Op::ENCRYPT) {
      size = cryptor_encrypted_size(in.len);
    } else {
      size = cryptor_decrypt(in.data, in.len, key.data, key.len, nullptr, 0);
      if (size == CRYPTOR_E_SPACE) size = static_cast<ptrdiff_t>(in.len);
    }
    if (size < 0) return number(env, size);
    auto* buf = static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(size)));
    auto* key_buf = static_cast<std::uint8_t*>(std::malloc(key.len == 0 ? 1 : key.len));
    if (buf == nullptr || key_buf == nullptr) {
      std::free(buf);
      std::free(key_buf);
      return number(env, E_MEMORY);
    }
    if (in.len > 0) std::memcpy(buf, in.data, in.len);
    std::memcpy(key_buf, key.data == nullptr ? NO_BYTES : key.data, key.len);
    auto* worker = new CipherWorker(Napi::Env(env), op, buf, static_cast<std::size_t>(size), in.len,
                                    key.data == nullptr ? nullptr : key_buf, key_buf, key.len);
    const Napi::Promise promise = worker->deferred_.Promise();
    worker->Queue();
    return promise;
  }

  ~CipherWorker() override {
    if (buf_ != nullptr) wipe(buf_, cap_);
    std::free(buf_);
    wipe(key_buf_, key_len_);
    std::free(key_buf_);
  }

 protected:
  void Execute() override {
    const Bytes in{buf_, in_len_, true};
    const Bytes key{key_, key_len_, true};
    result_ = run(op_, in, key, buf_, cap_);
  }

  void OnOK() override {
    const napi_env env = Env();
    if (result_ < 0) {
      deferred_.Resolve(Napi::Value(env, number(env, result_)));
      return;
    }
    const auto n = static_cast<std::size_t>(result_);
    napi_value result = nullptr;
    if (n > 0 && napi_create_external_buffer(env, n, buf_, release, nullptr, &result) == napi_ok) {
      buf_ = nullptr;  // the Buffer owns it now
    } else if (napi_create_buffer_copy(env, n, buf_, nullptr, &result) != napi_ok) {
      result = number(env, E_MEMORY);
    }
    deferred_.Resolve(Napi::Value(env, result));
  }

 private:
  CipherWorker(Napi::Env env, Op op, std::uint8_t* buf, std::size_t cap, std::size_t in_len,
               const std::uint8_t* key, std::uint8_t* key_buf, std::size_t key_len)
      : Napi::AsyncWorker(env, "libcryptor"),
        deferred_(Napi::Promise::Deferred::New(env)),
        op_(op),
        buf_(buf),
        cap_(cap),
        in_len_(in_len),
        key_(key),
        key_buf_(key_buf),
        key_len_(key_len) {}

  static void release(napi_env /*env*/, void* data, void* /*hint*/) { std::free(data); }

  Napi::Promise::Deferred deferred_;
  Op op_;
  std::uint8_t* buf_;
  std::size_t cap_;
  std::size_t in_len_;
  const std::uint8_t* key_;  // key_buf_, or null for the default key
  std::uint8_t* key_buf_;
  std::size_t key_len_;
  ptrdiff_t result_ = 0;
};

// encryptAsync(data, key | null) -> Promise of the ciphertext's Buffer or a
// refusal's code, or the code at once
napi_value EncryptAsync(napi_env env, napi_callback_info info) {
  const Args a(env, info);
  return CipherWorker::start(env, Op::ENCRYPT, view(env, a.v[0]), key_view(env, a.v[1]));
}

// decryptAsync(data, key | null, strict) -> as encryptAsync, of the plaintext
napi_value DecryptAsync(napi_env env, napi_callback_info info) {
  const Args a(env, info);
  return CipherWorker::start(env, truthy(env, a.v[2]) ? Op::DECRYPT : Op::DECRYPT_LENIENT,
                             view(env, a.v[0]), key_view(env, a.v[1]));
}

// ---- Many messages at once ----------------------------------------------

// ManyArgs reads the arguments of a batch call, given in either of two forms:
// f(messages, ...rest), messages an array, or f.apply([...rest], messages),
// the messages as the call's own arguments. The second is the quick one:
// one Node-API call fetches every message at once, where reading them from
// an array takes a napi_get_element each, which costs more than the batch
// call's work at 64 bytes. rest is keys | null, key | null and the call's
// other arguments; those not given are null.
class ManyArgs {
 public:
  static constexpr std::size_t REST = 4;
  ManyArgs(napi_env env, napi_callback_info info) : v{} {
    std::size_t argc = 0;
    napi_value self = nullptr;
    bool listed = false;
    if (napi_get_cb_info(env, info, &argc, nullptr, &self, nullptr) != napi_ok || self == nullptr ||
        napi_is_array(env, self, &listed) != napi_ok || !listed) {
      napi_value a[1 + REST] = {};
      argc = 1 + REST;
      napi_get_cb_info(env, info, &argc, a, nullptr, nullptr);
      messages = argc > 0 ? a[0] : nullptr;
      for (std::size_t i = 0; i < REST; ++i)
        v[i] = i + 1 < argc ? a[i + 1] : nullptr;
      return;
    }
    list_ = static_cast<napi_value*>(std::malloc((argc == 0 ? 1 : argc) * sizeof(napi_value)));
    std::uint32_t n = 0;
    ok = list_ != nullptr &&
         napi_get_cb_info(env, info, &argc, list_, nullptr, nullptr) == napi_ok &&
         napi_get_array_length(env, self, &n) == napi_ok;
    count = argc;
    for (std::uint32_t i = 0; ok && i < n && i < REST; ++i)
      ok = napi_get_element(env, self, i, &v[i]) == napi_ok;
  }
  ManyArgs(const ManyArgs&) = delete;
  ManyArgs& operator=(const ManyArgs&) = delete;
  ~ManyArgs() { std::free(list_); }

  napi_value messages = nullptr;  // the array of the first form
  const napi_value* list() const { return list_; }  // the messages of the second
  std::size_t count = 0;
  napi_value v[REST];
  bool ok = true;

 private:
  napi_value* list_ = nullptr;
};

// array_length reads the length of a JavaScript array (no other value);
// no JavaScript runs.
bool array_length(napi_env env, napi_value value, std::uint32_t* n) {
  bool is_array = false;
  return value != nullptr && napi_is_array(env, value, &is_array) == napi_ok && is_array &&
         napi_get_array_length(env, value, n) == napi_ok;
}

// Batch holds the message and key lists of one batch call, read from
// JavaScript arrays, and sizes its output area: one slot of stride bytes
// per message.
class Batch {
 public:
  Batch() = default;
  Batch(const Batch&) = delete;
  Batch& operator=(const Batch&) = delete;
  ~Batch() {
    std::free(msgs_);
    std::free(keys_);
  }

  // read takes the messages (Uint8Arrays, as a.messages or a.list()), the
  // keys (an array of keys, one per message, or null) and the key (when keys
  // is null: a key for every message, or null for the default key), and
  // returns 0, or a code: CRYPTOR_E_ARG when they are not such values,
  // E_MEMORY. The arrays may be the caller's own: reading an element may run
  // its code (a getter), which could detach or shrink any ArrayBuffer, so
  // every element is fetched first and the pointers into their bytes taken
  // after, when no JavaScript runs until the batch call returns.
  ptrdiff_t read(napi_env env, const ManyArgs& a, napi_value keys, napi_value key) {
    std::uint32_t n = 0;
    if (!a.ok) return CRYPTOR_E_ARG;
    if (a.messages == nullptr) {
      if (a.count > UINT32_MAX) return CRYPTOR_E_ARG;
      n = static_cast<std::uint32_t>(a.count);
    } else if (!array_length(env, a.messages, &n)) {
      return CRYPTOR_E_ARG;
    }
    count_ = n;
    napi_valuetype t = napi_undefined;
    const bool per_message = keys != nullptr && napi_typeof(env, keys, &t) == napi_ok &&
                             t != napi_null && t != napi_undefined;
    if (per_message) {
      std::uint32_t k = 0;
      if (!array_length(env, keys, &k) || k != n) return CRYPTOR_E_ARG;
      key_count_ = k;
    }
    // The elements: the messages', then the keys', n handles each.
    const std::size_t handles = per_message ? 2 * count_ : count_;
    auto* v =
        static_cast<napi_value*>(std::malloc((handles == 0 ? 1 : handles) * sizeof(napi_value)));
    msgs_ = static_cast<cryptor_buf*>(std::calloc(count_ == 0 ? 1 : count_, sizeof(cryptor_buf)));
    keys_ = static_cast<cryptor_buf*>(
        std::calloc(key_count_ == 0 ? 1 : key_count_, sizeof(cryptor_buf)));
    ptrdiff_t r = v == nullptr || msgs_ == nullptr || keys_ == nullptr ? E_MEMORY : 0;
    if (r == 0 && a.messages == nullptr && n > 0) std::memcpy(v, a.list(), n * sizeof(napi_value));
    for (std::uint32_t i = 0; r == 0 && a.messages != nullptr && i < n; ++i)
      if (napi_get_element(env, a.messages, i, &v[i]) != napi_ok) r = CRYPTOR_E_ARG;
    for (std::uint32_t i = 0; r == 0 && i < key_count_; ++i)
      if (napi_get_element(env, keys, i, &v[count_ + i]) != napi_ok) r = CRYPTOR_E_ARG;
    for (std::size_t i = 0; r == 0 && i < count_; ++i) {
      const Bytes b = view(env, v[i]);
      if (!b.ok) r = CRYPTOR_E_ARG;
      msgs_[i] = {b.data, b.len};
    }
    for (std::size_t i = 0; r == 0 && i < key_count_; ++i) {
      const Bytes b = key_view(env, v[count_ + i]);
      if (!b.ok) r = CRYPTOR_E_ARG;
      keys_[i] = {b.data, b.len};
    }
    std::free(v);
    if (r != 0 || per_message) return r;
    const Bytes one = key_view(env, key);
    if (!one.ok) return CRYPTOR_E_ARG;
    if (one.data != nullptr) {
      key_count_ = 1;
      keys_[0] = {one.data, one.len};
    }
    return 0;
  }

  // size sets the stride and the area's size for op, or returns a code:
  // the slots take the largest output of a message that some call of op
  // takes. A decrypt's message of a length no ciphertext has (the C API's
  // check with no output says so) is emptied instead, which the call
  // refuses just as well, so it costs no space.
  ptrdiff_t size(Op op) {
    std::size_t largest = 0;
    for (std::size_t i = 0; i < count_; ++i) {
      std::size_t out = msgs_[i].len;
      if (op == Op::ENCRYPT) {
        const ptrdiff_t t = cryptor_encrypted_size(msgs_[i].len);
        if (t < 0) return t;
        out = static_cast<std::size_t>(t);
      } else if (cryptor_decrypt(msgs_[i].data, msgs_[i].len, nullptr, 0, nullptr, 0) !=
                 CRYPTOR_E_SPACE) {
        msgs_[i] = {nullptr, 0};
        continue;
      }
      if (out > largest) largest = out;
    }
    const ptrdiff_t stride = cryptor_batch_stride(largest);
    if (stride < 0) return stride;
    // Below a page, slots of the largest output rounded up to 8 bytes (the
    // alignment of the pool's views): the area is then up to half the size
    // of cryptor_batch_stride's, and its fresh pages, which the call faults
    // in one by one, cost more than the call itself at 64 bytes.
    stride_ = largest > 0 && largest < 4096 ? (largest + 7) & ~std::size_t{7}
                                            : static_cast<std::size_t>(stride);
    if (count_ != 0 && stride_ > SIZE_MAX / 2 / count_) return E_MEMORY;
    area_ = count_ * stride_;
    return 0;
  }

  // run calls op's batch call over area and returns its result.
  ptrdiff_t run(Op op, std::uint8_t* area, ptrdiff_t* results) const {
    switch (op) {
      case Op::ENCRYPT:
        return cryptor_encrypt_batch(msgs_, count_, keys_, key_count_, area, area_, stride_,
                                     results);
      case Op::DECRYPT:
        return cryptor_decrypt_batch(msgs_, count_, keys_, key_count_, area, area_, stride_,
                                     results);
      case Op::DECRYPT_LENIENT:
        break;
    }
    return cryptor_decrypt_batch_lenient(msgs_, count_, keys_, key_count_, area, area_, stride_,
                                         results);
  }

  std::size_t count() const { return count_; }
  std::size_t area() const { return area_; }
  std::size_t stride() const { return stride_; }
  cryptor_buf* msgs() { return msgs_; }
  cryptor_buf* keys() { return keys_; }
  std::size_t key_count() const { return key_count_; }

 private:
  cryptor_buf* msgs_ = nullptr;
  std::size_t count_ = 0;
  cryptor_buf* keys_ = nullptr;
  std::size_t key_count_ = 0;
  std::size_t stride_ = 0;
  std::size_t area_ = 0;
};

// store_results copies count results into a JS Float64Array of count
// elements; false when the value is no such array.
bool store_results(napi_env env, napi_value array, const ptrdiff_t* results, std::size_t count) {
  napi_typedarray_type type;
  std::size_t n = 0;
  void* data = nullptr;
  if (array == nullptr ||
      napi_get_typedarray_info(env, array, &type, &n, &data, nullptr, nullptr) != napi_ok ||
      type != napi_float64_array || n != count)
    return false;
  auto* out = static_cast<double*>(data);
  for (std::size_t i = 0; i < count; ++i)
    out[i] = static_cast<double>(results[i]);
  return true;
}

// many(messages, keys | null, key | null, results, strict), or in ManyArgs's
// second form, -> the output area's ArrayBuffer, message i's output at i * (byteLength / count),
// its length or code in results[i] (a Float64Array of one entry per message); or a code for the
// whole call.
napi_value many(napi_env env, napi_callback_info info, bool decrypt) {
  const ManyArgs a(env, info);
  const Op op = !decrypt ? Op::ENCRYPT : truthy(env, a.v[3]) ? Op::DECRYPT : Op::DECRYPT_LENIENT;
  Batch b;
  ptrdiff_t r = b.read(env, a, a.v[0], a.v[1]);
  if (r < 0) return number(env, r);
  auto* results = static_cast<ptrdiff_t*>(std::calloc(b.count() + 1, sizeof(ptrdiff_t)));
  if (results == nullptr) return number(env, E_MEMORY);
  r = b.size(op);
  napi_value area = nullptr;
  void* data = nullptr;
  if (r >= 0 && napi_create_arraybuffer(env, b.area(), &data, &area) != napi_ok) r = E_MEMORY;
  if (r >= 0) r = b.run(op, static_cast<std::uint8_t*>(data), results);
  if (r >= 0 && !store_results(env, a.v[2], results, b.count())) r = CRYPTOR_E_ARG;
  std::free(results);
  return r < 0 ? number(env, r) : area;
}

napi_value EncryptMany(napi_env env, napi_callback_info info) { return many(env, info, false); }
napi_value DecryptMany(napi_env env, napi_callback_info info) { return many(env, info, true); }

// A batch call on the libuv pool. start, on the JS thread, copies each
// message into its slot of an output area of the worker's own (where the
// call then works in place) and the keys into a block of its own, so the
// caller may change, transfer or drop them at once; the area becomes the
// results' ArrayBuffer.
class ManyWorker final : public Napi::AsyncWorker {
 public:
  // start returns the promise of a queued worker, or the code of a refused
  // call.
  static napi_value start(napi_env env, Op op, const ManyArgs& a) {
    auto* w = new ManyWorker(Napi::Env(env), op);
    const ptrdiff_t r = w->prepare(env, a);
    if (r < 0) {
      delete w;
      return number(env, r);
    }
    const Napi::Promise promise = w->deferred_.Promise();
    w->Queue();
    return promise;
  }

  ~ManyWorker() override {
    if (area_ != nullptr) wipe(area_, batch_.area());
    std::free(area_);
    wipe(key_block_, key_bytes_);
    std::free(key_block_);
    std::free(results_);
  }

 protected:
  void Execute() override { result_ = batch_.run(op_, area_, results_); }

  void OnOK() override {
    const napi_env env = Env();
    if (result_ < 0) {
      deferred_.Resolve(Napi::Value(env, number(env, result_)));
      return;
    }
    const std::size_t n = batch_.area();
    napi_value area = nullptr;
    void* data = nullptr;
    if (n > 0 &&
        napi_create_external_arraybuffer(env, area_, n, release, nullptr, &area) == napi_ok) {
      area_ = nullptr;  // the ArrayBuffer owns it now
    } else if (napi_create_arraybuffer(env, n, &data, &area) == napi_ok) {
      if (n > 0) std::memcpy(data, area_, n);
    } else {
      deferred_.Resolve(Napi::Value(env, number(env, E_MEMORY)));
      return;
    }
    napi_value doubles = nullptr, results = nullptr, pair = nullptr;
    void* slots = nullptr;
    const std::size_t count = batch_.count();
    if (napi_create_arraybuffer(env, count * sizeof(double), &slots, &doubles) != napi_ok ||
        napi_create_typedarray(env, napi_float64_array, count, doubles, 0, &results) != napi_ok ||
        !store_results(env, results, results_, count) || napi_create_array(env, &pair) != napi_ok ||
        napi_set_element(env, pair, 0, area) != napi_ok ||
        napi_set_element(env, pair, 1, results) != napi_ok) {
      deferred_.Resolve(Napi::Value(env, number(env, E_MEMORY)));
      return;
    }
    deferred_.Resolve(Napi::Value(env, pair));
  }

 private:
  ManyWorker(Napi::Env env, Op op)
      : Napi::AsyncWorker(env, "libcryptor"),
        deferred_(Napi::Promise::Deferred::New(env)),
        op_(op) {}

  // prepare reads the arguments and makes the worker's copies of them.
  ptrdiff_t prepare(napi_env env, const ManyArgs& a) {
    ptrdiff_t r = batch_.read(env, a, a.v[0], a.v[1]);
    if (r >= 0) r = batch_.size(op_);
    if (r < 0) return r;
    const std::size_t count = batch_.count();
    area_ = static_cast<std::uint8_t*>(std::calloc(batch_.area() == 0 ? 1 : batch_.area(), 1));
    results_ = static_cast<ptrdiff_t*>(std::calloc(count + 1, sizeof(ptrdiff_t)));
    if (area_ == nullptr || results_ == nullptr) return E_MEMORY;
    cryptor_buf* msgs = batch_.msgs();
    for (std::size_t i = 0; i < count; ++i) {
      if (msgs[i].data == nullptr) continue;
      std::uint8_t* slot = area_ + i * batch_.stride();
      if (msgs[i].len > 0) std::memcpy(slot, msgs[i].data, msgs[i].len);
      msgs[i].data = slot;
    }
    cryptor_buf* keys = batch_.keys();
    const std::size_t key_count = batch_.key_count();
    for (std::size_t i = 0; i < key_count; ++i)
      key_bytes_ += keys[i].len;
    key_block_ = static_cast<std::uint8_t*>(std::malloc(key_bytes_ == 0 ? 1 : key_bytes_));
    if (key_block_ == nullptr) return E_MEMORY;
    // A key that the message before took too stays one key, derived once.
    std::size_t at = 0;
    cryptor_buf before{nullptr, 0}, before_copy{nullptr, 0};
    for (std::size_t i = 0; i < key_count; ++i) {
      if (keys[i].data == nullptr) continue;
      if (i > 0 && keys[i].data == before.data && keys[i].len == before.len) {
        keys[i] = before_copy;
        continue;
      }
      before = keys[i];
      std::memcpy(key_block_ + at, keys[i].data, keys[i].len);
      keys[i].data = keys[i].len == 0 ? NO_BYTES : key_block_ + at;
      at += keys[i].len;
      before_copy = keys[i];
    }
    return 0;
  }

  static void release(napi_env /*env*/, void* data, void* /*hint*/) { std::free(data); }

  Napi::Promise::Deferred deferred_;
  Op op_;
  Batch batch_;
  std::uint8_t* area_ = nullptr;
  std::uint8_t* key_block_ = nullptr;
  std::size_t key_bytes_ = 0;
  ptrdiff_t* results_ = nullptr;
  ptrdiff_t result_ = 0;
};

// encryptManyAsync(messages, keys | null, key | null) -> Promise of
// [area, results] as encryptMany gives them, or of a code; or a code at once
// (either form of ManyArgs)
napi_value EncryptManyAsync(napi_env env, napi_callback_info info) {
  const ManyArgs a(env, info);
  return ManyWorker::start(env, Op::ENCRYPT, a);
}

// decryptManyAsync(messages, keys | null, key | null, strict) -> as
// encryptManyAsync
napi_value DecryptManyAsync(napi_env env, napi_callback_info info) {
  const ManyArgs a(env, info);
  return ManyWorker::start(env, truthy(env, a.v[2]) ? Op::DECRYPT : Op::DECRYPT_LENIENT, a);
}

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
  exports.Set("encryptMany", function(env, "encryptMany", EncryptMany));
  exports.Set("decryptMany", function(env, "decryptMany", DecryptMany));
  exports.Set("encryptManyAsync", function(env, "encryptManyAsync", EncryptManyAsync));
  exports.Set("decryptManyAsync", function(env, "decryptManyAsync", DecryptManyAsync));
  exports.Set("version", Napi::String::New(env, cryptor_version()));
  // The header's limits and codes, so that index.js spells none of them.
  Napi::Object limits = Napi::Object::New(env);
  limits.Set("PLAINTEXT_MAX", Napi::Number::New(env, CRYPTOR_PLAINTEXT_MAX));
  limits.Set("CIPHERTEXT_MAX", Napi::Number::New(env, CRYPTOR_CIPHERTEXT_MAX));
  limits.Set("TEA_PLAINTEXT_MAX", Napi::Number::New(env, CRYPTOR_TEA_PLAINTEXT_MAX));
  limits.Set("TEA_CIPHERTEXT_MAX", Napi::Number::New(env, CRYPTOR_TEA_CIPHERTEXT_MAX));
  limits.Set("PASSWORD_MAX", Napi::Number::New(env, CRYPTOR_PASSWORD_MAX));
  exports.Set("limits", limits);
  Napi::Object codes = Napi::Object::New(env);
  codes.Set("E_ARG", Napi::Number::New(env, CRYPTOR_E_ARG));
  codes.Set("E_SPACE", Napi::Number::New(env, CRYPTOR_E_SPACE));
  codes.Set("E_LENGTH", Napi::Number::New(env, CRYPTOR_E_LENGTH));
  codes.Set("E_FRAME", Napi::Number::New(env, CRYPTOR_E_FRAME));
  codes.Set("E_TAIL", Napi::Number::New(env, CRYPTOR_E_TAIL));
  codes.Set("E_RANDOM", Napi::Number::New(env, CRYPTOR_E_RANDOM));
  codes.Set("E_MEMORY", Napi::Number::New(env, static_cast<double>(E_MEMORY)));
  exports.Set("codes", codes);
  return exports;
}

}  // namespace

NODE_API_MODULE(libcryptor, Init)
