// libcryptor._libcryptor: the C API of libcryptor.h as a CPython extension.
// Each function takes its arguments, calls the C API once and turns the
// result into one bytes object or one exception. The formats, the key rules
// and the frame checks are the C API's; nothing here decides them.
//
// It is built against the limited API of CPython 3.11 (Py_LIMITED_API is
// 0x030B0000, set by setup.py), so one binary serves 3.11 and every later
// version. It initialises in phases (PEP 489) and keeps its one object, the
// exception type, in module state, so each interpreter, own-GIL
// subinterpreters included, has its own.
//
// Inputs are read through the buffer protocol as one contiguous block: str
// has no buffer (TypeError), and a view whose bytes are not C-contiguous
// (a strided memoryview or NumPy array) raises BufferError. A length that
// no ciphertext has, or a plaintext above its format's limit, is refused
// before anything is allocated. encrypt_many and decrypt_many take an exact
// bytes object's bytes as they are, without a view.
#include <Python.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "libcryptor.h"

namespace {

// Above this many bytes the GIL is dropped around the C call, as hashlib
// does: below it the lock's round trip costs more than the work.
constexpr std::size_t GIL_FREE_LEN = 2048;

constexpr char BAD_DATA[] = "Bad encrypted data";

// The slot that declares support for own-GIL subinterpreters, and its
// value, as CPython 3.12 defines them. The 3.11 limited API does not name
// them and 3.11 refuses slots it does not know, so only the definition
// handed to 3.12 and later carries it.
constexpr int MOD_MULTIPLE_INTERPRETERS = 3;
void* const MOD_PER_INTERPRETER_GIL_SUPPORTED = reinterpret_cast<void*>(2);
constexpr long VERSION_3_12 = 0x030C0000;

struct ModuleState {
  PyObject* bad_encrypted_data;
};

ModuleState* state_of(PyObject* module) {
  return static_cast<ModuleState*>(PyModule_GetState(module));
}

std::uint8_t* bytes_of(PyObject* bytes) {
  return reinterpret_cast<std::uint8_t*>(PyBytes_AsString(bytes));
}

// wipe clears n bytes that are about to be freed, so that decrypted bytes
// do not outlive the call in freed memory.
void wipe(void* p, std::size_t n) {
  if (n == 0) return;
  std::memset(p, 0, n);
  __asm__ __volatile__("" : : "r"(p) : "memory");  // the stores stay
}

// Signature names a function's parameters: the first `positional` may come
// by position, the rest by keyword only; the first `required` must be given.
struct Signature {
  const char* function;
  const char* const* names;
  int count;
  int positional;
  int required;
};

// parse fills out[i] with the argument given for names[i] (borrowed), or
// leaves it null when it was not given. False with a TypeError set when the
// call does not match the signature.
bool parse(const Signature& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
           PyObject** out) {
  if (nargs > sig.positional) {
    PyErr_Format(PyExc_TypeError, "%s() takes at most %d positional argument%s (%zd given)",
                 sig.function, sig.positional, sig.positional == 1 ? "" : "s", nargs);
    return false;
  }
  for (Py_ssize_t i = 0; i < nargs; ++i)
    out[i] = args[i];
  if (kwnames != nullptr) {
    const Py_ssize_t given = PyTuple_Size(kwnames);
    for (Py_ssize_t j = 0; j < given; ++j) {
      PyObject* name = PyTuple_GetItem(kwnames, j);
      int i = 0;
      while (i < sig.count && PyUnicode_CompareWithASCIIString(name, sig.names[i]) != 0)
        ++i;
      if (i == sig.count) {
        PyErr_Format(PyExc_TypeError, "%s() got an unexpected keyword argument '%S'", sig.function,
                     name);
        return false;
      }
      if (out[i] != nullptr) {
        PyErr_Format(PyExc_TypeError, "%s() got multiple values for argument '%s'", sig.function,
                     sig.names[i]);
        return false;
      }
      out[i] = args[nargs + j];
    }
  }
  for (int i = 0; i < sig.required; ++i) {
    if (out[i] == nullptr) {
      PyErr_Format(PyExc_TypeError, "%s() missing required argument '%s' (pos %d)", sig.function,
                   sig.names[i], i + 1);
      return false;
    }
  }
  return true;
}

// strict_of reads decrypt's strict: True, False, or absent (true). Anything
// else, None and objects with a truth value included, is a TypeError.
bool strict_of(PyObject* obj, const char* function, bool* strict) {
  if (obj == nullptr || obj == Py_True) {
    *strict = true;
    return true;
  }
  if (obj == Py_False) {
    *strict = false;
    return true;
  }
  PyObject* type_name = PyType_GetName(Py_TYPE(obj));
  if (type_name == nullptr) return false;
  PyErr_Format(PyExc_TypeError, "%s() argument 'strict' must be True or False, not %U", function,
               type_name);
  Py_DECREF(type_name);
  return false;
}

constexpr std::uint8_t EMPTY[1] = {0};

// open_view fills view with obj's bytes, or returns false with TypeError or
// BufferError set when obj offers no contiguous bytes; argument is named
// with its index when index is not negative. The view is asked with strides,
// which every exporter can give, so that a non-contiguous one is refused
// here, always with BufferError (NumPy raises ValueError for a plain
// request). On false, view holds nothing to release.
bool open_view(PyObject* obj, Py_buffer* view, const char* function, const char* argument,
               Py_ssize_t index) {
  if (!PyObject_CheckBuffer(obj)) {
    PyObject* type_name = PyType_GetName(Py_TYPE(obj));
    if (type_name == nullptr) return false;
    if (index < 0)
      PyErr_Format(PyExc_TypeError, "%s() argument '%s' must be a bytes-like object, not %U",
                   function, argument, type_name);
    else
      PyErr_Format(PyExc_TypeError,
                   "%s() argument '%s' item %zd must be a bytes-like object, not %U", function,
                   argument, index, type_name);
    Py_DECREF(type_name);
    return false;
  }
  if (PyObject_GetBuffer(obj, view, PyBUF_STRIDED_RO) != 0) {
    view->obj = nullptr;
    return false;
  }
  if (!PyBuffer_IsContiguous(view, 'C')) {
    PyBuffer_Release(view);
    if (index < 0)
      PyErr_Format(PyExc_BufferError, "%s() argument '%s' must be a contiguous buffer", function,
                   argument);
    else
      PyErr_Format(PyExc_BufferError, "%s() argument '%s' item %zd must be a contiguous buffer",
                   function, argument, index);
    return false;
  }
  return true;
}

// Bytes is a read-only view of one argument's bytes, held until it goes out
// of scope. None, where open_key allows it, is the null key of the C API.
class Bytes {
 public:
  Bytes() = default;
  Bytes(const Bytes&) = delete;
  Bytes& operator=(const Bytes&) = delete;
  ~Bytes() {
    if (view_.obj != nullptr) PyBuffer_Release(&view_);
  }

  // open returns false with TypeError or BufferError set when obj offers no
  // contiguous bytes (open_view).
  bool open(PyObject* obj, const char* function, const char* argument) {
    if (!open_view(obj, &view_, function, argument, -1)) return false;
    data_ = static_cast<const std::uint8_t*>(view_.buf);
    len_ = static_cast<std::size_t>(view_.len);
    if (data_ == nullptr) data_ = EMPTY;  // no bytes, but never the null key
    return true;
  }

  // open_key is open for a key. Where the default key is allowed, None (or
  // an absent key: a null obj) is the null key of the C API.
  bool open_key(PyObject* obj, const char* function, bool default_allowed) {
    if (default_allowed && (obj == nullptr || obj == Py_None)) return true;
    return open(obj, function, "key");
  }

  const std::uint8_t* data() const { return data_; }
  std::size_t len() const { return len_; }

 private:
  Py_buffer view_{};
  const std::uint8_t* data_ = nullptr;
  std::size_t len_ = 0;
};

// Scratch is a block from PyMem_Malloc that is wiped and freed when it goes
// out of scope; it is allocated and freed with the GIL held, and only
// written without it.
class Scratch {
 public:
  explicit Scratch(std::size_t n) : data_(static_cast<std::uint8_t*>(PyMem_Malloc(n))), n_(n) {}
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  ~Scratch() {
    if (data_ == nullptr) return;
    wipe(data_, n_);
    PyMem_Free(data_);
  }
  explicit operator bool() const { return data_ != nullptr; }
  std::uint8_t* data() const { return data_; }
  std::size_t size() const { return n_; }

 private:
  std::uint8_t* data_;
  std::size_t n_;
};

using CryptFn = ptrdiff_t (*)(const uint8_t*, size_t, const uint8_t*, size_t, uint8_t*, size_t);

// call runs fn over in into out, without the GIL for large inputs.
ptrdiff_t call(CryptFn fn, const Bytes& in, const Bytes& key, std::uint8_t* out,
               std::size_t out_cap) {
  if (in.len() <= GIL_FREE_LEN) return fn(in.data(), in.len(), key.data(), key.len(), out, out_cap);
  PyThreadState* saved = PyEval_SaveThread();  // Py_BEGIN_ALLOW_THREADS
  const ptrdiff_t r = fn(in.data(), in.len(), key.data(), key.len(), out, out_cap);
  PyEval_RestoreThread(saved);
  return r;
}

PyObject* bad_data(PyObject* module) {
  PyErr_SetString(state_of(module)->bad_encrypted_data, BAD_DATA);
  return nullptr;
}

// refused raises the exception of a C API refusal: BadEncryptedData for a
// ciphertext that does not decrypt, OSError when the random source failed,
// SystemError for what the checks before the call rule out.
PyObject* refused(PyObject* module, const char* function, ptrdiff_t code) {
  switch (code) {
    case CRYPTOR_E_LENGTH:
    case CRYPTOR_E_FRAME:
    case CRYPTOR_E_TAIL:
      return bad_data(module);
    case CRYPTOR_E_RANDOM:
      PyErr_Format(PyExc_OSError, "%s(): the system's random source failed", function);
      return nullptr;
    default:
      PyErr_Format(PyExc_SystemError, "%s(): %s", function,
                   cryptor_strerror(static_cast<int>(code)));
      return nullptr;
  }
}

// too_long raises the OverflowError of a plaintext above its format's limit.
PyObject* too_long(const char* function, std::size_t len, long limit) {
  PyErr_Format(PyExc_OverflowError,
               "%s() data of %zu bytes is longer than the format's limit of %ld bytes", function,
               len, limit);
  return nullptr;
}

// encrypt_into writes fn's ciphertext of data straight into a new bytes
// object of the exact size, which is known in advance.
PyObject* encrypt_into(PyObject* module, const char* function, CryptFn fn, const Bytes& data,
                       const Bytes& key, ptrdiff_t size) {
  PyObject* result = PyBytes_FromStringAndSize(nullptr, size);
  if (result == nullptr) return nullptr;
  const ptrdiff_t n = call(fn, data, key, bytes_of(result), static_cast<std::size_t>(size));
  if (n != size) {
    Py_DECREF(result);
    return refused(module, function, n < 0 ? n : ptrdiff_t{CRYPTOR_E_ARG});
  }
  return result;
}

// decrypt_via decrypts into scratch of out_cap bytes and copies the
// plaintext out: the limited API cannot shrink a bytes object, and the
// plaintext's length is known only once the frame is decrypted. The
// scratch, refused frames included, is wiped before it is freed.
PyObject* decrypt_via(PyObject* module, const char* function, CryptFn fn, const Bytes& data,
                      const Bytes& key, std::size_t out_cap) {
  Scratch out(out_cap);
  if (!out) return PyErr_NoMemory();
  const ptrdiff_t n = call(fn, data, key, out.data(), out.size());
  if (n < 0) return refused(module, function, n);
  return PyBytes_FromStringAndSize(reinterpret_cast<const char*>(out.data()), n);
}

constexpr const char* DATA_KEY[] = {"data", "key"};
constexpr const char* DATA_KEY_STRICT[] = {"data", "key", "strict"};
constexpr const char* KEY_ONLY[] = {"key"};
constexpr const char* CT_KEY[] = {"ct", "key"};

PyObject* encrypt(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static constexpr Signature SIG{"encrypt", DATA_KEY, 2, 2, 1};
  PyObject* arg[2] = {nullptr, nullptr};
  if (!parse(SIG, args, nargs, kwnames, arg)) return nullptr;
  Bytes data, key;
  if (!data.open(arg[0], SIG.function, "data") || !key.open_key(arg[1], SIG.function, true))
    return nullptr;
  const ptrdiff_t size = cryptor_encrypted_size(data.len());
  if (size < 0) return too_long(SIG.function, data.len(), CRYPTOR_PLAINTEXT_MAX);
  return encrypt_into(module, SIG.function, cryptor_encrypt, data, key, size);
}

PyObject* decrypt(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static constexpr Signature SIG{"decrypt", DATA_KEY_STRICT, 3, 2, 1};
  PyObject* arg[3] = {nullptr, nullptr, nullptr};
  if (!parse(SIG, args, nargs, kwnames, arg)) return nullptr;
  bool strict = true;
  if (!strict_of(arg[2], SIG.function, &strict)) return nullptr;
  Bytes data, key;
  if (!data.open(arg[0], SIG.function, "data") || !key.open_key(arg[1], SIG.function, true))
    return nullptr;
  const std::size_t n = data.len();
  if (n == 0 || n % 4 != 0 || n > CRYPTOR_CIPHERTEXT_MAX) return bad_data(module);
  return decrypt_via(module, SIG.function, strict ? cryptor_decrypt : cryptor_decrypt_lenient, data,
                     key, n);
}

PyObject* make_password(PyObject* /*module*/, PyObject* const* args, Py_ssize_t nargs,
                        PyObject* kwnames) {
  static constexpr Signature SIG{"make_password", KEY_ONLY, 1, 1, 0};
  PyObject* arg[1] = {nullptr};
  if (!parse(SIG, args, nargs, kwnames, arg)) return nullptr;
  Bytes key;
  if (!key.open_key(arg[0], SIG.function, true)) return nullptr;
  std::uint8_t password[CRYPTOR_PASSWORD_MAX];
  ptrdiff_t n;
  if (key.len() <= GIL_FREE_LEN) {
    n = cryptor_make_password(key.data(), key.len(), password);
  } else {  // a long key is hashed
    PyThreadState* saved = PyEval_SaveThread();
    n = cryptor_make_password(key.data(), key.len(), password);
    PyEval_RestoreThread(saved);
  }
  PyObject* result = n < 0 ? PyErr_Format(PyExc_SystemError, "make_password(): %s",
                                          cryptor_strerror(static_cast<int>(n)))
                           : PyBytes_FromStringAndSize(reinterpret_cast<const char*>(password), n);
  wipe(password, sizeof password);
  return result;
}

PyObject* tea_framed_encrypt(PyObject* module, PyObject* const* args, Py_ssize_t nargs,
                             PyObject* kwnames) {
  static constexpr Signature SIG{"tea_framed_encrypt", DATA_KEY, 2, 2, 2};
  PyObject* arg[2] = {nullptr, nullptr};
  if (!parse(SIG, args, nargs, kwnames, arg)) return nullptr;
  Bytes data, key;
  if (!data.open(arg[0], SIG.function, "data") || !key.open_key(arg[1], SIG.function, false))
    return nullptr;
  const ptrdiff_t size = cryptor_tea_framed_size(data.len());
  if (size < 0) return too_long(SIG.function, data.len(), CRYPTOR_TEA_PLAINTEXT_MAX);
  return encrypt_into(module, SIG.function, cryptor_tea_framed_encrypt, data, key, size);
}

PyObject* tea_framed_decrypt(PyObject* module, PyObject* const* args, Py_ssize_t nargs,
                             PyObject* kwnames) {
  static constexpr Signature SIG{"tea_framed_decrypt", CT_KEY, 2, 2, 2};
  PyObject* arg[2] = {nullptr, nullptr};
  if (!parse(SIG, args, nargs, kwnames, arg)) return nullptr;
  Bytes data, key;
  if (!data.open(arg[0], SIG.function, "ct") || !key.open_key(arg[1], SIG.function, false))
    return nullptr;
  const std::size_t n = data.len();
  if (n < 16 || n % CRYPTOR_TEA_BLOCK_LEN != 0 || n > CRYPTOR_TEA_CIPHERTEXT_MAX)
    return bad_data(module);
  // The frame holds at least 10 bytes besides the plaintext.
  return decrypt_via(module, SIG.function, cryptor_tea_framed_decrypt, data, key, n - 10);
}

// ---- Many messages -------------------------------------------------------

// Array is n objects of T from PyMem_Malloc (zeroed), freed when it goes out
// of scope; empty when the allocation failed (with MemoryError set).
template <class T>
class Array {
 public:
  explicit Array(std::size_t n) {
    if (n > PY_SSIZE_T_MAX / sizeof(T)) {
      PyErr_NoMemory();
      return;
    }
    data_ = static_cast<T*>(PyMem_Calloc(n == 0 ? 1 : n, sizeof(T)));
    if (data_ == nullptr) PyErr_NoMemory();
  }
  Array(const Array&) = delete;
  Array& operator=(const Array&) = delete;
  ~Array() { PyMem_Free(data_); }
  explicit operator bool() const { return data_ != nullptr; }
  T& operator[](std::size_t i) const { return data_[i]; }
  T* data() const { return data_; }

 private:
  T* data_ = nullptr;
};

// Views holds the views of a call's messages and keys that are not exact
// bytes objects, each released when it goes out of scope. A bytes object
// needs no view: its bytes cannot change, and the call holds a reference to
// it (in the tuple of messages or keys, or as the argument) until it ends.
// The room for the views is allocated at the first one, for n of them.
class Views {
 public:
  explicit Views(std::size_t n) : n_(n) {}
  Views(const Views&) = delete;
  Views& operator=(const Views&) = delete;
  ~Views() {
    for (std::size_t i = 0; i < open_; ++i)
      if (views_[i].obj != nullptr) PyBuffer_Release(&views_[i]);
    PyMem_Free(views_);
  }

  // add views obj into buf (None, where allowed, is the null key); false with
  // the exception set.
  bool add(PyObject* obj, cryptor_buf* buf, const char* function, const char* argument,
           Py_ssize_t index, bool none_allowed) {
    if (none_allowed && obj == Py_None) {
      *buf = cryptor_buf{nullptr, 0};
      return true;
    }
    if (PyBytes_CheckExact(obj)) {  // never a null pointer, even when empty
      char* p = nullptr;
      Py_ssize_t len = 0;
      if (PyBytes_AsStringAndSize(obj, &p, &len) != 0) return false;
      *buf = cryptor_buf{reinterpret_cast<const std::uint8_t*>(p), static_cast<std::size_t>(len)};
      return true;
    }
    if (views_ == nullptr) {
      views_ = static_cast<Py_buffer*>(PyMem_Calloc(n_ == 0 ? 1 : n_, sizeof(Py_buffer)));
      if (views_ == nullptr) {
        PyErr_NoMemory();
        return false;
      }
    }
    Py_buffer* view = &views_[open_];
    if (!open_view(obj, view, function, argument, index)) return false;
    ++open_;
    *buf = cryptor_buf{view->buf != nullptr ? static_cast<const std::uint8_t*>(view->buf) : EMPTY,
                       static_cast<std::size_t>(view->len)};
    return true;
  }

 private:
  Py_buffer* views_ = nullptr;
  std::size_t n_;
  std::size_t open_ = 0;
};

// Area is the output area of the batch calls, reused from one call to the
// next and grown when a call needs more. Every byte a call was given is
// wiped before the block is freed or replaced: it holds plaintext.
class Area {
 public:
  Area() = default;
  Area(const Area&) = delete;
  Area& operator=(const Area&) = delete;
  ~Area() { drop(); }

  // reserve makes the area at least n bytes; false with MemoryError set.
  bool reserve(std::size_t n) {
    if (n <= cap_) {
      used_ = n > used_ ? n : used_;
      return true;
    }
    drop();
    data_ = static_cast<std::uint8_t*>(PyMem_Malloc(n));
    if (data_ == nullptr) {
      PyErr_NoMemory();
      return false;
    }
    cap_ = used_ = n;
    return true;
  }
  std::uint8_t* data() const { return data_; }

 private:
  void drop() {
    if (data_ == nullptr) return;
    wipe(data_, used_);
    PyMem_Free(data_);
    data_ = nullptr;
    cap_ = used_ = 0;
  }
  std::uint8_t* data_ = nullptr;
  std::size_t cap_ = 0;
  std::size_t used_ = 0;
};

using BatchFn = ptrdiff_t (*)(const cryptor_buf*, size_t, const cryptor_buf*, size_t, uint8_t*,
                              size_t, size_t, ptrdiff_t*);

// Many is one call of encrypt_many or decrypt_many: its messages and keys as
// the C API's buffers.
struct Many {
  const char* function;
  bool decrypt;
  BatchFn fn;
  std::size_t count;
  const cryptor_buf* msgs;
  const cryptor_buf* keys;
  std::size_t key_count;  // 0, 1 or count
};

// slot_of is the slot message m needs: its ciphertext size for encrypt_many
// (checked in range before), its own length for decrypt_many, or 0 for a
// length no ciphertext has, which is refused without a slot.
std::size_t slot_of(const Many& m, const cryptor_buf& msg) {
  const std::size_t n = msg.len;
  if (!m.decrypt) return static_cast<std::size_t>(cryptor_encrypted_size(n));
  return n == 0 || n % 4 != 0 || n > CRYPTOR_CIPHERTEXT_MAX ? 0 : n;
}

// The messages go to the C API in pieces of at most PIECE_MESSAGES, whose
// output area stays within PIECE_AREA bytes (a message whose slot alone is
// larger goes alone): the area stays in the CPU's caches, is made once a
// call and is reused, and the pieces are still many vector groups long.
constexpr std::size_t PIECE_MESSAGES = 512;
constexpr std::size_t PIECE_AREA = 128 * 1024;
// A bound on the stride cryptor_batch_stride gives for a largest slot n:
// n + 128 (n rounded up to 64, and 64 more at a multiple of 4096).
constexpr std::size_t STRIDE_SLACK = 128;

// Piece is one batch call's messages, keys, results, and the index in the
// list of each message.
struct Piece {
  cryptor_buf msgs[PIECE_MESSAGES];
  cryptor_buf keys[PIECE_MESSAGES];
  ptrdiff_t results[PIECE_MESSAGES];
  std::size_t index[PIECE_MESSAGES];
};

// bad_entry is the BadEncryptedData instance that stands in the list for a
// refused message; null with the exception set.
PyObject* bad_entry(PyObject* module) {
  return PyObject_CallFunction(state_of(module)->bad_encrypted_data, "s", BAD_DATA);
}

// run_piece makes the batch call of the n messages in piece, whose largest
// slot is largest and whose bytes add up to total, and sets their entries
// in list; false with the exception set.
bool run_piece(PyObject* module, const Many& m, Piece& piece, std::size_t n, std::size_t largest,
               std::size_t total, Area& area, PyObject* list) {
  const ptrdiff_t stride = cryptor_batch_stride(largest);
  std::size_t size = 0;
  if (stride < 0 || __builtin_mul_overflow(n, static_cast<std::size_t>(stride), &size)) {
    PyErr_NoMemory();
    return false;
  }
  if (!area.reserve(size)) return false;
  const std::size_t key_count = m.key_count == m.count ? n : m.key_count;
  const cryptor_buf* keys = m.key_count == m.count ? piece.keys : m.keys;
  ptrdiff_t r;
  if (total <= GIL_FREE_LEN) {
    r = m.fn(piece.msgs, n, keys, key_count, area.data(), size, static_cast<std::size_t>(stride),
             piece.results);
  } else {
    PyThreadState* saved = PyEval_SaveThread();
    r = m.fn(piece.msgs, n, keys, key_count, area.data(), size, static_cast<std::size_t>(stride),
             piece.results);
    PyEval_RestoreThread(saved);
  }
  if (r < 0) {  // not reached: the call's arguments were checked here
    refused(module, m.function, r);
    return false;
  }
  for (std::size_t j = 0; j < n; ++j) {
    const ptrdiff_t result = piece.results[j];
    PyObject* entry;
    if (result >= 0) {
      entry = PyBytes_FromStringAndSize(
          reinterpret_cast<const char*>(area.data() + j * static_cast<std::size_t>(stride)),
          result);
    } else if (m.decrypt && (result == CRYPTOR_E_LENGTH || result == CRYPTOR_E_FRAME ||
                             result == CRYPTOR_E_SPACE)) {
      entry = bad_entry(module);
    } else {  // encrypt_many refuses only in the checks before the call
      refused(module, m.function, result);
      return false;
    }
    if (entry == nullptr) return false;
    PyList_SetItem(list, static_cast<Py_ssize_t>(piece.index[j]), entry);  // steals entry
  }
  return true;
}

// size_class groups slots whose sizes are within a factor of 2 (0 for none).
constexpr int SIZE_CLASSES = 64;
int size_class(std::size_t n) { return n <= 1 ? 0 : 63 - __builtin_clzll(n); }

// run_many runs the messages in pieces and returns the list of their
// entries; null with the exception set. Messages of one size class (the
// usual call) go in their own order; otherwise they are first ordered by
// size class (a counting sort), so that small ones share pieces and vector
// groups rather than being split up by large ones.
PyObject* run_many(PyObject* module, const Many& m) {
  PyObject* list = PyList_New(static_cast<Py_ssize_t>(m.count));
  if (list == nullptr) return nullptr;
  Array<Piece> piece(1);
  if (!piece) {
    Py_DECREF(list);
    return nullptr;
  }
  int low = SIZE_CLASSES, high = -1;
  for (std::size_t i = 0; i < m.count; ++i) {
    const std::size_t slot = slot_of(m, m.msgs[i]);
    if (slot == 0) continue;
    const int c = size_class(slot);
    low = c < low ? c : low;
    high = c > high ? c : high;
  }
  Array<std::size_t> order(low < high ? m.count : 0);
  if (!order) {
    Py_DECREF(list);
    return nullptr;
  }
  if (low < high) {  // the refused ones, of class 0, come first
    std::size_t start[SIZE_CLASSES + 1] = {};
    for (std::size_t i = 0; i < m.count; ++i)
      ++start[size_class(slot_of(m, m.msgs[i])) + 1];
    for (int c = 0; c < SIZE_CLASSES; ++c)
      start[c + 1] += start[c];
    for (std::size_t i = 0; i < m.count; ++i)
      order[start[size_class(slot_of(m, m.msgs[i]))]++] = i;
  }
  Area area;
  std::size_t n = 0, largest = 0, total = 0;
  for (std::size_t p = 0; p < m.count; ++p) {
    const std::size_t i = low < high ? order[p] : p;
    const std::size_t slot = slot_of(m, m.msgs[i]);
    if (slot == 0) {  // decrypt_many only: a ciphertext size is at least 4
      PyObject* entry = bad_entry(module);
      if (entry == nullptr) {
        Py_DECREF(list);
        return nullptr;
      }
      PyList_SetItem(list, static_cast<Py_ssize_t>(i), entry);
      continue;
    }
    const std::size_t wider = slot > largest ? slot : largest;
    // wider is tested alone first so that the product cannot wrap with a
    // 32-bit size_t.
    if (n > 0 && (n == PIECE_MESSAGES || wider > PIECE_AREA ||
                  (wider + STRIDE_SLACK) * (n + 1) > PIECE_AREA)) {
      if (!run_piece(module, m, *piece.data(), n, largest, total, area, list)) {
        Py_DECREF(list);
        return nullptr;
      }
      n = total = 0;
      largest = slot;
    } else {
      largest = wider;
    }
    piece[0].msgs[n] = m.msgs[i];
    if (m.key_count == m.count) piece[0].keys[n] = m.keys[i];
    piece[0].index[n] = i;
    total += m.msgs[i].len;
    ++n;
  }
  if (n > 0 && !run_piece(module, m, *piece.data(), n, largest, total, area, list)) {
    Py_DECREF(list);
    return nullptr;
  }
  return list;
}

// many parses and runs encrypt_many or decrypt_many.
PyObject* many(PyObject* module, const char* function, bool decrypt, PyObject* messages,
               PyObject* key, PyObject* keys, BatchFn fn) {
  if (key != nullptr && key != Py_None && keys != nullptr && keys != Py_None) {
    PyErr_Format(PyExc_TypeError, "%s() takes key or keys, not both", function);
    return nullptr;
  }
  PyObject* items = PySequence_Tuple(messages);
  if (items == nullptr) {
    if (PyErr_ExceptionMatches(PyExc_TypeError)) {
      PyErr_Clear();
      PyErr_Format(PyExc_TypeError, "%s() argument 'messages' must be an iterable of buffers",
                   function);
    }
    return nullptr;
  }
  PyObject* key_items = nullptr;
  if (keys != nullptr && keys != Py_None) {
    key_items = PySequence_Tuple(keys);
    if (key_items == nullptr) {
      Py_DECREF(items);
      return nullptr;
    }
  }
  PyObject* result = nullptr;
  const std::size_t count = static_cast<std::size_t>(PyTuple_Size(items));
  const std::size_t key_count = key_items != nullptr
                                    ? static_cast<std::size_t>(PyTuple_Size(key_items))
                                    : (key != nullptr && key != Py_None ? 1 : 0);
  {
    Views views(count + key_count);
    Array<cryptor_buf> msgs(count), key_bufs(key_count);
    if (key_items != nullptr && key_count != count) {
      PyErr_Format(PyExc_ValueError, "%s() got %zu keys for %zu messages", function, key_count,
                   count);
    } else if (msgs && key_bufs) {
      bool ok = true;
      for (std::size_t i = 0; ok && i < count; ++i)
        ok = views.add(PyTuple_GetItem(items, static_cast<Py_ssize_t>(i)), &msgs[i], function,
                       "messages", static_cast<Py_ssize_t>(i), false);
      if (ok && key_items != nullptr) {
        for (std::size_t i = 0; ok && i < key_count; ++i)
          ok = views.add(PyTuple_GetItem(key_items, static_cast<Py_ssize_t>(i)), &key_bufs[i],
                         function, "keys", static_cast<Py_ssize_t>(i), true);
      } else if (ok && key_count == 1) {
        ok = views.add(key, &key_bufs[0], function, "key", -1, false);
      }
      for (std::size_t i = 0; ok && !decrypt && i < count; ++i) {
        const std::size_t n = msgs[i].len;
        if (cryptor_encrypted_size(n) < 0) {
          PyErr_Format(PyExc_OverflowError,
                       "%s() message %zu of %zu bytes is longer than the format's limit of %ld "
                       "bytes",
                       function, i, n, static_cast<long>(CRYPTOR_PLAINTEXT_MAX));
          ok = false;
        }
      }
      if (ok) {
        const Many m{function, decrypt, fn, count, msgs.data(), key_bufs.data(), key_count};
        result = run_many(module, m);
      }
    }
  }
  Py_XDECREF(key_items);
  Py_DECREF(items);
  return result;
}
constexpr const char* MESSAGES_KEY_KEYS[] = {"messages", "key", "keys"};
constexpr const char* MESSAGES_KEY_KEYS_STRICT[] = {"messages", "key", "keys", "strict"};

PyObject* encrypt_many(PyObject* module, PyObject* const* args, Py_ssize_t nargs,
                       PyObject* kwnames) {
  static constexpr Signature SIG{"encrypt_many", MESSAGES_KEY_KEYS, 3, 2, 1};
  PyObject* arg[3] = {nullptr, nullptr, nullptr};
  if (!parse(SIG, args, nargs, kwnames, arg)) return nullptr;
  return many(module, SIG.function, false, arg[0], arg[1], arg[2], cryptor_encrypt_batch);
}

PyObject* decrypt_many(PyObject* module, PyObject* const* args, Py_ssize_t nargs,
                       PyObject* kwnames) {
  static constexpr Signature SIG{"decrypt_many", MESSAGES_KEY_KEYS_STRICT, 4, 2, 1};
  PyObject* arg[4] = {nullptr, nullptr, nullptr, nullptr};
  if (!parse(SIG, args, nargs, kwnames, arg)) return nullptr;
  bool strict = true;
  if (!strict_of(arg[3], SIG.function, &strict)) return nullptr;
  return many(module, SIG.function, true, arg[0], arg[1], arg[2],
              strict ? cryptor_decrypt_batch : cryptor_decrypt_batch_lenient);
}

template <class Fn>
PyCFunction fastcall(Fn fn) {
  return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(fn));
}

constexpr int FAST = METH_FASTCALL | METH_KEYWORDS;

PyMethodDef METHODS[] = {
    {"encrypt", fastcall(encrypt), FAST,
     "encrypt($module, /, data, key=None)\n--\n\n"
     "Return the cryptor ciphertext of data: 4 * ceil(len(data) / 4) + 4 bytes.\n\n"
     "key None is the build's default key; an empty key is a key of its own.\n"
     "Raises OverflowError above 2**31 - 8 bytes of data."},
    {"decrypt", fastcall(decrypt), FAST,
     "decrypt($module, /, data, key=None, *, strict=True)\n--\n\n"
     "Return the plaintext of a cryptor ciphertext (b'' for that of empty data).\n\n"
     "strict=True accepts only frames that encrypt writes, so that a wrong key\n"
     "passes with odds below 2**-31; strict=False accepts any trailer in range,\n"
     "as the Java class does (a wrong key passes with odds of about\n"
     "len(data) / 2**32), but returns b'' for the ciphertext of empty data, which\n"
     "Java refuses. strict is True or False, nothing else.\n"
     "Raises BadEncryptedData when the frame does not check or no ciphertext has\n"
     "the length of data."},
    {"make_password", fastcall(make_password), FAST,
     "make_password($module, /, key=None)\n--\n\n"
     "Return the first min(len(key), 16) bytes of the cipher key derived from key:\n"
     "the key itself up to 16 bytes, its MD5 digest beyond. key None is the\n"
     "build's default key."},
    {"tea_framed_encrypt", fastcall(tea_framed_encrypt), FAST,
     "tea_framed_encrypt($module, /, data, key)\n--\n\n"
     "Return the TEA framed ciphertext of data under the first 16 bytes of key.\n"
     "The frame's fill and salt come from the system's random source. Raises\n"
     "OverflowError above 2**31 - 18 bytes of data."},
    {"tea_framed_decrypt", fastcall(tea_framed_decrypt), FAST,
     "tea_framed_decrypt($module, /, ct, key)\n--\n\n"
     "Return the plaintext of a TEA framed ciphertext. Raises BadEncryptedData\n"
     "for a length no ciphertext has, a header that leaves no plaintext, or a\n"
     "zero tail that does not check."},
    {"encrypt_many", fastcall(encrypt_many), FAST,
     "encrypt_many($module, /, messages, key=None, *, keys=None)\n--\n\n"
     "Return the list of the cryptor ciphertexts of messages (an iterable of\n"
     "buffers), each as encrypt gives it. key serves every message (None: the\n"
     "build's default key); keys, instead, holds one key per message, None among\n"
     "them the default key. Messages of one length run side by side in the\n"
     "CPU's vector units. Raises OverflowError above 2**31 - 8 bytes of a message."},
    {"decrypt_many", fastcall(decrypt_many), FAST,
     "decrypt_many($module, /, messages, key=None, *, keys=None, strict=True)\n--\n\n"
     "Return the list of the plaintexts of messages, each as decrypt gives it,\n"
     "with key and keys as for encrypt_many. A refused message's entry is a\n"
     "BadEncryptedData instance, not raised, so the others still count."},
    {nullptr, nullptr, 0, nullptr},
};

int exec_module(PyObject* module) {
  PyObject* bad = PyErr_NewExceptionWithDoc(
      "libcryptor.BadEncryptedData",
      "A ciphertext that does not decrypt: a wrong key, damaged data, or bytes\n"
      "that are no ciphertext of the format. A ValueError.",
      PyExc_ValueError, nullptr);
  if (bad == nullptr) return -1;
  state_of(module)->bad_encrypted_data = bad;  // the state's reference, dropped by clear
  if (PyModule_AddObjectRef(module, "BadEncryptedData", bad) != 0) return -1;
  if (PyModule_AddStringConstant(module, "__version__", cryptor_version()) != 0) return -1;
  return 0;
}

int traverse(PyObject* module, visitproc visit, void* arg) {
  Py_VISIT(state_of(module)->bad_encrypted_data);
  return 0;
}

int clear(PyObject* module) {
  Py_CLEAR(state_of(module)->bad_encrypted_data);
  return 0;
}

void free_module(void* module) { clear(static_cast<PyObject*>(module)); }

PyModuleDef_Slot SLOTS_3_11[] = {
    {Py_mod_exec, reinterpret_cast<void*>(exec_module)},
    {0, nullptr},
};

PyModuleDef_Slot SLOTS[] = {
    {Py_mod_exec, reinterpret_cast<void*>(exec_module)},
    {MOD_MULTIPLE_INTERPRETERS, MOD_PER_INTERPRETER_GIL_SUPPORTED},
    {0, nullptr},
};

constexpr char NAME[] = "libcryptor._libcryptor";
constexpr char DOC[] = "The C API of libcryptor; import libcryptor instead.";

PyModuleDef MODULE_3_11 = {
    PyModuleDef_HEAD_INIT, NAME, DOC, sizeof(ModuleState), METHODS, SLOTS_3_11, traverse, clear,
    free_module,
};

PyModuleDef MODULE = {
    PyModuleDef_HEAD_INIT, NAME, DOC, sizeof(ModuleState), METHODS, SLOTS, traverse, clear,
    free_module,
};

}  // namespace

PyMODINIT_FUNC PyInit__libcryptor(void) {
  return PyModuleDef_Init(static_cast<long>(Py_Version) >= VERSION_3_12 ? &MODULE : &MODULE_3_11);
}
