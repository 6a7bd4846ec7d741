// libcryptor._libcryptor: the C API of libcryptor.h as a CPython extension.
// Each function takes its arguments, calls the C API once and turns the
// result into one bytes object or one exception. The formats, the key rules
// and the frame checks are the C API's; nothing here decides them.
//
// Inputs are read through the buffer protocol as one contiguous block
// (PyBUF_SIMPLE): str has no buffer (TypeError) and a strided view refuses
// the request (BufferError). A bytes object is read directly. Each result is
// allocated once at its final or largest size and written in place.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "libcryptor.h"

namespace {

// Above this many bytes the GIL is dropped around the C call, as hashlib
// does: below it the lock's round trip costs more than the work.
constexpr Py_ssize_t GIL_FREE_LEN = 2048;

constexpr char BAD_DATA[] = "Bad encrypted data";

struct ModuleState {
  PyObject* bad_encrypted_data;
};

ModuleState* state_of(PyObject* module) {
  return static_cast<ModuleState*>(PyModule_GetState(module));
}

std::uint8_t* bytes_of(PyObject* bytes) {
  return reinterpret_cast<std::uint8_t*>(PyBytes_AS_STRING(bytes));
}

// wipe clears n bytes of a result that are about to be freed, so that a
// refused frame's decrypted bytes, or what follows a plaintext, do not
// outlive the call in freed memory.
void wipe(void* p, Py_ssize_t n) {
  if (n <= 0) return;
  std::memset(p, 0, static_cast<std::size_t>(n));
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
    const Py_ssize_t given = PyTuple_GET_SIZE(kwnames);
    for (Py_ssize_t j = 0; j < given; ++j) {
      PyObject* name = PyTuple_GET_ITEM(kwnames, j);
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
  // contiguous bytes.
  bool open(PyObject* obj, const char* function, const char* argument) {
    if (PyBytes_CheckExact(obj)) {
      data_ = bytes_of(obj);
      len_ = PyBytes_GET_SIZE(obj);
      return true;
    }
    if (!PyObject_CheckBuffer(obj)) {
      PyErr_Format(PyExc_TypeError, "%s() argument '%s' must be a bytes-like object, not %.100s",
                   function, argument, Py_TYPE(obj)->tp_name);
      return false;
    }
    if (PyObject_GetBuffer(obj, &view_, PyBUF_SIMPLE) != 0) {
      view_.obj = nullptr;
      return false;
    }
    data_ = static_cast<const std::uint8_t*>(view_.buf);
    len_ = view_.len;
    return true;
  }

  // open_key is open for a key. Where the default key is allowed, None (or
  // an absent key: a null obj) is the null key of the C API.
  bool open_key(PyObject* obj, const char* function, bool default_allowed) {
    if (default_allowed && (obj == nullptr || obj == Py_None)) return true;
    if (!open(obj, function, "key")) return false;
    if (len_ > INT32_MAX) {
      PyErr_SetString(PyExc_OverflowError, "key too large");
      return false;
    }
    if (data_ == nullptr) data_ = EMPTY;  // an empty key is a key, never the null key
    return true;
  }

  const std::uint8_t* data() const { return data_; }
  Py_ssize_t len() const { return len_; }
  std::int32_t len32() const { return static_cast<std::int32_t>(len_); }

 private:
  static constexpr std::uint8_t EMPTY[1] = {0};
  Py_buffer view_{};
  const std::uint8_t* data_ = nullptr;
  Py_ssize_t len_ = 0;
};

using CryptFn = std::int32_t (*)(const uint8_t*, int32_t, const uint8_t*, int32_t, uint8_t*,
                                 int32_t);

// call runs fn over in into out, without the GIL for large inputs.
std::int32_t call(CryptFn fn, const Bytes& in, const Bytes& key, std::uint8_t* out,
                  std::int32_t out_cap) {
  if (in.len() <= GIL_FREE_LEN)
    return fn(in.data(), in.len32(), key.data(), key.len32(), out, out_cap);
  PyThreadState* saved = PyEval_SaveThread();  // Py_BEGIN_ALLOW_THREADS
  const std::int32_t r = fn(in.data(), in.len32(), key.data(), key.len32(), out, out_cap);
  PyEval_RestoreThread(saved);
  return r;
}

// finish returns result cut to its first n bytes, or, for a negative n,
// wipes and drops it and raises BadEncryptedData. result is new, so no one
// else holds it.
PyObject* finish(PyObject* module, PyObject* result, std::int32_t n) {
  if (n < 0) {
    wipe(bytes_of(result), PyBytes_GET_SIZE(result));
    Py_DECREF(result);
    PyErr_SetString(state_of(module)->bad_encrypted_data, BAD_DATA);
    return nullptr;
  }
  const Py_ssize_t size = PyBytes_GET_SIZE(result);
  if (n == size) return result;
  // What follows the plaintext (its frame's trailer, or a lenient frame's
  // surplus) is wiped before the block shrinks around it.
  wipe(bytes_of(result) + n, size - n);
  if (_PyBytes_Resize(&result, n) != 0) return nullptr;
  return result;
}

PyObject* bad_data(PyObject* module) {
  PyErr_SetString(state_of(module)->bad_encrypted_data, BAD_DATA);
  return nullptr;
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
  const std::int32_t size =
      data.len() > INT32_MAX ? -1 : cryptor_encrypt(nullptr, data.len32(), nullptr, 0, nullptr, 0);
  if (size < 0) {
    PyErr_SetString(PyExc_OverflowError, "data too large");
    return nullptr;
  }
  PyObject* result = PyBytes_FromStringAndSize(nullptr, size);
  if (result == nullptr) return nullptr;
  const std::int32_t n = call(cryptor_encrypt, data, key, bytes_of(result), size);
  if (n < 0) {  // not reached: the size was asked of the same call
    Py_DECREF(result);
    PyErr_SetString(PyExc_OverflowError, "data too large");
    return nullptr;
  }
  return finish(module, result, n);
}

PyObject* decrypt(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static constexpr Signature SIG{"decrypt", DATA_KEY_STRICT, 3, 2, 1};
  PyObject* arg[3] = {nullptr, nullptr, nullptr};
  if (!parse(SIG, args, nargs, kwnames, arg)) return nullptr;
  bool strict = true;
  if (arg[2] != nullptr) {
    const int truth = PyObject_IsTrue(arg[2]);
    if (truth < 0) return nullptr;
    strict = truth != 0;
  }
  Bytes data, key;
  if (!data.open(arg[0], SIG.function, "data") || !key.open_key(arg[1], SIG.function, true))
    return nullptr;
  // The C API gives 0 both for an empty plaintext and for no input at all:
  // no input, like any length no ciphertext has, is refused here.
  if (data.len() == 0 || data.len() > INT32_MAX) return bad_data(module);
  PyObject* result = PyBytes_FromStringAndSize(nullptr, data.len());
  if (result == nullptr) return nullptr;
  const std::int32_t n = call(strict ? cryptor_decrypt_strict : cryptor_decrypt, data, key,
                              bytes_of(result), data.len32());
  return finish(module, result, n);
}

PyObject* make_password(PyObject* /*module*/, PyObject* const* args, Py_ssize_t nargs,
                        PyObject* kwnames) {
  static constexpr Signature SIG{"make_password", KEY_ONLY, 1, 1, 0};
  PyObject* arg[1] = {nullptr};
  if (!parse(SIG, args, nargs, kwnames, arg)) return nullptr;
  Bytes key;
  if (!key.open_key(arg[0], SIG.function, true)) return nullptr;
  std::uint8_t password[CRYPTOR_PASSWORD_MAX];
  const std::int32_t n = cryptor_make_password(key.data(), key.len32(), password);
  PyObject* result =
      PyBytes_FromStringAndSize(reinterpret_cast<const char*>(password), n < 0 ? 0 : n);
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
  const std::int32_t size = data.len() > INT32_MAX ? -1 : cryptor_tea_framed_size(data.len32());
  if (size < 0) {
    PyErr_SetString(PyExc_OverflowError, "data too large");
    return nullptr;
  }
  PyObject* result = PyBytes_FromStringAndSize(nullptr, size);
  if (result == nullptr) return nullptr;
  const std::int32_t n = call(cryptor_tea_framed_encrypt, data, key, bytes_of(result), size);
  if (n < 0) {  // not reached: the size came from the same rule
    Py_DECREF(result);
    PyErr_SetString(PyExc_OverflowError, "data too large");
    return nullptr;
  }
  return finish(module, result, n);
}

PyObject* tea_framed_decrypt(PyObject* module, PyObject* const* args, Py_ssize_t nargs,
                             PyObject* kwnames) {
  static constexpr Signature SIG{"tea_framed_decrypt", CT_KEY, 2, 2, 2};
  PyObject* arg[2] = {nullptr, nullptr};
  if (!parse(SIG, args, nargs, kwnames, arg)) return nullptr;
  Bytes data, key;
  if (!data.open(arg[0], SIG.function, "ct") || !key.open_key(arg[1], SIG.function, false))
    return nullptr;
  if (data.len() > INT32_MAX) return bad_data(module);
  // The plaintext is shorter than the ciphertext; the C API writes nothing
  // for a length no ciphertext has, the empty one included.
  PyObject* result = PyBytes_FromStringAndSize(nullptr, data.len());
  if (result == nullptr) return nullptr;
  const std::int32_t n =
      call(cryptor_tea_framed_decrypt, data, key, bytes_of(result), data.len32());
  return finish(module, result, n);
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
     "key None is the build's default key; an empty key is a key of its own."},
    {"decrypt", fastcall(decrypt), FAST,
     "decrypt($module, /, data, key=None, *, strict=True)\n--\n\n"
     "Return the plaintext of a cryptor ciphertext (b'' for that of empty data).\n\n"
     "strict accepts only frames that encrypt writes, so that a wrong key passes\n"
     "with odds below 2**-30; strict=False accepts any trailer in range, as the\n"
     "Java class does (a wrong key passes with odds of about len(data) / 2**32),\n"
     "but returns b'' for the ciphertext of empty data, which Java refuses.\n"
     "Raises BadEncryptedData when the frame does not check."},
    {"make_password", fastcall(make_password), FAST,
     "make_password($module, /, key=None)\n--\n\n"
     "Return the first min(len(key), 16) bytes of the cipher key derived from key:\n"
     "the key itself up to 16 bytes, its MD5 digest beyond. key None is the\n"
     "build's default key."},
    {"tea_framed_encrypt", fastcall(tea_framed_encrypt), FAST,
     "tea_framed_encrypt($module, /, data, key)\n--\n\n"
     "Return the TEA framed ciphertext of data under the first 16 bytes of key."},
    {"tea_framed_decrypt", fastcall(tea_framed_decrypt), FAST,
     "tea_framed_decrypt($module, /, ct, key)\n--\n\n"
     "Return the plaintext of a TEA framed ciphertext. Raises BadEncryptedData\n"
     "for a length no ciphertext has, a header that leaves no plaintext, or a\n"
     "zero tail that does not check."},
    {nullptr, nullptr, 0, nullptr},
};

int traverse(PyObject* module, visitproc visit, void* arg) {
  Py_VISIT(state_of(module)->bad_encrypted_data);
  return 0;
}

int clear(PyObject* module) {
  Py_CLEAR(state_of(module)->bad_encrypted_data);
  return 0;
}

void free_module(void* module) { clear(static_cast<PyObject*>(module)); }

PyModuleDef MODULE = {
    PyModuleDef_HEAD_INIT,
    "libcryptor._libcryptor",
    "The C API of libcryptor; import libcryptor instead.",
    sizeof(ModuleState),
    METHODS,
    nullptr,
    traverse,
    clear,
    free_module,
};

}  // namespace

PyMODINIT_FUNC PyInit__libcryptor(void) {
  PyObject* module = PyModule_Create(&MODULE);
  if (module == nullptr) return nullptr;
  PyObject* bad = PyErr_NewExceptionWithDoc(
      "libcryptor.BadEncryptedData",
      "A ciphertext that does not decrypt: a wrong key, damaged data, or bytes\n"
      "that are no ciphertext of the format. A ValueError.",
      PyExc_ValueError, nullptr);
  if (bad == nullptr) {
    Py_DECREF(module);
    return nullptr;
  }
  state_of(module)->bad_encrypted_data = bad;
  Py_INCREF(bad);
  if (PyModule_AddObject(module, "BadEncryptedData", bad) != 0) {
    Py_DECREF(bad);
    Py_DECREF(module);
    return nullptr;
  }
  if (PyModule_AddStringConstant(module, "__version__", cryptor_version()) != 0) {
    Py_DECREF(module);
    return nullptr;
  }
  return module;
}
