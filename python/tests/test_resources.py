"""What the package does with what it is given and what it allocates: every buffer it views is
released on every path, a refusal frees what it made, lengths above 2**31 are neither truncated
nor allocated, a failed allocation is a MemoryError, and the module's state is per module (its
init's failures, its own-GIL subinterpreters)."""
import gc
import importlib.util
import mmap
import os
import subprocess
import sys
import textwrap
import tracemalloc

import pytest

import libcryptor
from conftest import EMULATED, python_command

EXTENSION = libcryptor._libcryptor.__file__
# The ciphertexts a key of b"k" gives, made by the package itself only as inputs: the checks below
# are about resources, never about these bytes.
CT = libcryptor.encrypt(b"some plaintext", b"k")
TEA = libcryptor.tea_framed_encrypt(b"some plaintext", b"k")

# (name, call, exception or None): one row per path through a function, successes and refusals,
# each taking its data and key from `d` and `k`.
PATHS = [
    ("encrypt", lambda d, k: libcryptor.encrypt(d, k), None),
    ("encrypt bad key type", lambda d, k: libcryptor.encrypt(d, "text"), TypeError),
    ("encrypt strided key", lambda d, k: libcryptor.encrypt(d, memoryview(b"abcd")[::2]),
     BufferError),
    ("decrypt", lambda d, k: libcryptor.decrypt(CT, k), None),
    ("decrypt wrong key", lambda d, k: libcryptor.decrypt(d, k), libcryptor.BadEncryptedData),
    ("decrypt lenient wrong key", lambda d, k: libcryptor.decrypt(d, k, strict=False),
     libcryptor.BadEncryptedData),
    ("decrypt bad length", lambda d, k: libcryptor.decrypt(bytes(d)[:7], k),
     libcryptor.BadEncryptedData),
    ("decrypt bad key type", lambda d, k: libcryptor.decrypt(d, 7), TypeError),
    ("make_password", lambda d, k: libcryptor.make_password(k), None),
    ("tea_framed_encrypt", lambda d, k: libcryptor.tea_framed_encrypt(d, k), None),
    ("tea_framed_encrypt bad key", lambda d, k: libcryptor.tea_framed_encrypt(d, None), TypeError),
    ("tea_framed_decrypt", lambda d, k: libcryptor.tea_framed_decrypt(TEA, k), None),
    ("tea_framed_decrypt refused", lambda d, k: libcryptor.tea_framed_decrypt(d, k),
     libcryptor.BadEncryptedData),
    ("tea_framed_decrypt bad key type", lambda d, k: libcryptor.tea_framed_decrypt(d, "k"),
     TypeError),
]


def run(call, d, k, exception):
    if exception is None:
        call(d, k)
    else:
        with pytest.raises(exception):
            call(d, k)


@pytest.mark.parametrize("name,call,exception", PATHS, ids=[p[0] for p in PATHS])
def test_every_path_releases_its_buffers(name, call, exception):
    # A bytearray cannot change size while a view of it is held, and a memoryview counts the
    # views exported from it: both must be free again after the call, whatever its outcome.
    data = bytearray(bytes(24))
    key = bytearray(b"k")
    run(call, data, key, exception)
    data.extend(b"1234")  # BufferError if a view of data were still held
    key.extend(b"1")
    data_view, key_view = memoryview(bytes(32)), memoryview(b"k")
    run(call, data_view, key_view, exception)
    data_view.release()  # BufferError while an export is held
    key_view.release()


@pytest.mark.parametrize("name,call,exception", PATHS, ids=[p[0] for p in PATHS])
def test_every_path_frees_what_it_allocates(name, call, exception):
    # 64 KiB inputs, so that a result or a scratch block left behind shows in the count.
    data, key = bytes(65536), b"k"
    run(call, data, key, exception)  # warm up: the first call may fill caches
    gc.collect()
    tracemalloc.start()
    try:
        before = tracemalloc.get_traced_memory()[0]
        for _ in range(16):
            try:
                call(data, key)
            except Exception:  # the row's own exception, checked by run() above
                pass
        gc.collect()
        after = tracemalloc.get_traced_memory()[0]
    finally:
        tracemalloc.stop()
    assert after - before < 16384, name


def test_a_refused_result_is_not_kept():
    # The refusal's exception holds no reference to a result: the refcount of the ciphertext
    # returns to its value, and nothing new survives a collection.
    ct = bytes(libcryptor.encrypt(bytes(100), b"right"))
    count = sys.getrefcount(ct)
    for strict in (True, False):
        with pytest.raises(libcryptor.BadEncryptedData) as e:
            libcryptor.decrypt(ct, b"wrong", strict=strict)
        assert e.value.__context__ is None and e.value.__cause__ is None
    del e
    assert sys.getrefcount(ct) == count


class Truthy:
    def __bool__(self):
        raise RuntimeError("strict's truth value was asked")


@pytest.mark.parametrize("value", [None, 0, 1, "", "yes", Truthy(), [True]],
                         ids=["None", "0", "1", "empty str", "str", "raising __bool__", "list"])
def test_strict_is_true_or_false_and_nothing_else(value):
    with pytest.raises(TypeError, match="strict"):
        libcryptor.decrypt(CT, b"k", strict=value)
    assert libcryptor.decrypt(CT, b"k", strict=True) == b"some plaintext"
    assert libcryptor.decrypt(CT, b"k", strict=False) == b"some plaintext"


@pytest.mark.parametrize("call", [
    lambda: libcryptor.encrypt(b"a", b"k", b"x"),
    lambda: libcryptor.decrypt(CT, b"k", True),
    lambda: libcryptor.make_password(b"k", b"x"),
    lambda: libcryptor.tea_framed_encrypt(b"a", b"k", b"x"),
    lambda: libcryptor.tea_framed_decrypt(TEA, b"k", b"x"),
], ids=["encrypt", "decrypt", "make_password", "tea_framed_encrypt", "tea_framed_decrypt"])
def test_extra_positional_arguments_are_refused(call):
    with pytest.raises(TypeError, match=r"takes at most \d positional argument"):
        call()


# ---- lengths above 2**31 ------------------------------------------------------------------------
# Views of anonymous mappings that are never written: no page is touched unless read, and a
# read maps the zero page, so none of these costs memory. Lengths sit at 2**32 plus a length
# that a 32-bit truncation would make valid.
MAP_NORESERVE = getattr(mmap, "MAP_NORESERVE", 0x4000)  # named from 3.12 on; Linux's value


def huge(n):
    m = mmap.mmap(-1, n, flags=mmap.MAP_PRIVATE | mmap.MAP_ANONYMOUS | MAP_NORESERVE)
    return m, memoryview(m)


@pytest.fixture
def traced():
    tracemalloc.start()
    yield lambda: tracemalloc.get_traced_memory()[1]
    tracemalloc.stop()


@pytest.mark.parametrize("call,n,exception,limit", [
    (lambda v: libcryptor.encrypt(v, b"k"), 2**32 + 4, OverflowError, 2**31 - 8),
    (lambda v: libcryptor.encrypt(v, b"k"), 2**31 - 7, OverflowError, 2**31 - 8),
    (lambda v: libcryptor.tea_framed_encrypt(v, b"k"), 2**32 + 6, OverflowError, 2**31 - 18),
    (lambda v: libcryptor.tea_framed_encrypt(v, b"k"), 2**31 - 17, OverflowError, 2**31 - 18),
    (lambda v: libcryptor.decrypt(v, b"k"), 2**32 + 8, libcryptor.BadEncryptedData, None),
    (lambda v: libcryptor.decrypt(v, b"k", strict=False), 2**31, libcryptor.BadEncryptedData,
     None),
    (lambda v: libcryptor.decrypt(v, b"k"), 2**28 + 1, libcryptor.BadEncryptedData, None),
    (lambda v: libcryptor.tea_framed_decrypt(v, b"k"), 2**32 + 16, libcryptor.BadEncryptedData,
     None),
    (lambda v: libcryptor.tea_framed_decrypt(v, b"k"), 2**31, libcryptor.BadEncryptedData, None),
], ids=["encrypt 2**32+4", "encrypt limit+1", "tea_framed_encrypt 2**32+6",
        "tea_framed_encrypt limit+1", "decrypt 2**32+8", "lenient decrypt 2**31",
        "decrypt 256 MiB+1", "tea_framed_decrypt 2**32+16", "tea_framed_decrypt 2**31"])
def test_a_length_no_format_has_is_refused_before_allocating(call, n, exception, limit, traced):
    m, view = huge(n)
    with pytest.raises(exception) as e:
        call(view)
    if limit is not None:  # the message gives the size and the limit
        assert f"{n} bytes" in str(e.value) and str(limit) in str(e.value), str(e.value)
    assert traced() < 1 << 20
    view.release()
    m.close()  # BufferError if the call kept its view


def test_a_key_longer_than_2_to_the_32_is_hashed_whole():
    # The key derivation behind every function of the cryptor format hashes the whole key; cut
    # to 32 bits, the key would be its 5 zero bytes themselves.
    m, key = huge(2**32 + 5)
    # coreutils: head -c 4294967301 /dev/zero | md5sum
    assert libcryptor.make_password(key).hex() == "968a8809aa0886d87f385d88733a98d2"
    key.release()
    m.close()


# ---- a failed allocation ------------------------------------------------------------------------
ASAN = "asan" in os.environ.get("LD_PRELOAD", "")


@pytest.mark.skipif(ASAN, reason="ASan reserves more address space than the limit allows")
@pytest.mark.skipif(EMULATED, reason="the limit would apply to qemu's own address space")
def test_a_failed_allocation_is_a_memory_error():
    # In a child whose address space ends soon after its 48 MiB inputs: each result or scratch
    # block of 48 MiB fails, and the process goes on working.
    code = textwrap.dedent("""
        import resource, libcryptor
        n = 48 << 20
        plain = bytes(n)
        ct = bytes(n)                     # a length a ciphertext may have
        tea = bytes(n)
        with open("/proc/self/statm") as f:
            pages = int(f.read().split()[0])
        limit = pages * resource.getpagesize() + (16 << 20)
        resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
        for call in (lambda: libcryptor.encrypt(plain, b"k"),
                     lambda: libcryptor.decrypt(ct, b"k"),
                     lambda: libcryptor.decrypt(ct, b"k", strict=False),
                     lambda: libcryptor.tea_framed_encrypt(plain, b"k"),
                     lambda: libcryptor.tea_framed_decrypt(tea, b"k")):
            try:
                call()
                print("no MemoryError")
            except MemoryError:
                print("MemoryError")
        print(libcryptor.decrypt(libcryptor.encrypt(b"after", b"k"), b"k").decode())
    """)
    out = subprocess.run(python_command() + ["-c", code], capture_output=True, text=True,
                         timeout=60)
    assert out.returncode == 0, out.stderr
    assert out.stdout.split() == ["MemoryError"] * 5 + ["after"]


# ---- the module ---------------------------------------------------------------------------------
def load_extension():
    """A new module object from the extension file, as a second import would make it."""
    found = importlib.util.spec_from_file_location("libcryptor._libcryptor", EXTENSION)
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


def test_each_module_object_has_its_own_exception_type():
    first, second = load_extension(), load_extension()
    assert first is not second and first.BadEncryptedData is not second.BadEncryptedData
    for module in (first, second, libcryptor._libcryptor):
        with pytest.raises(module.BadEncryptedData):
            module.decrypt(bytes(8), b"k")
        assert issubclass(module.BadEncryptedData, ValueError)
    del first
    gc.collect()
    with pytest.raises(second.BadEncryptedData):  # the survivor's state is its own
        second.decrypt(bytes(8), b"k")


def test_the_module_init_fails_cleanly_when_memory_runs_out():
    # _testcapi.set_nomemory(n) fails every allocation from the n-th on. Run the module's
    # init under it for each n until it succeeds: each failure must be a MemoryError (not a
    # crash, a SystemError, or a half-made module that works), in a child each time.
    testcapi = pytest.importorskip("_testcapi")
    if not hasattr(testcapi, "set_nomemory"):
        pytest.skip("_testcapi has no set_nomemory")
    code = textwrap.dedent(f"""
        import importlib.util, sys, _testcapi
        found = importlib.util.spec_from_file_location("libcryptor._libcryptor", {EXTENSION!r})
        module = importlib.util.module_from_spec(found)
        start = int(sys.argv[1])
        _testcapi.set_nomemory(start, 0)
        try:
            found.loader.exec_module(module)
        except MemoryError:
            _testcapi.remove_mem_hooks()
            print("MemoryError")
            sys.exit(0)
        _testcapi.remove_mem_hooks()
        try:
            module.decrypt(bytes(8), b"k")
        except module.BadEncryptedData:
            print("ok")
    """)
    outcomes = []
    for start in range(0, 200):
        out = subprocess.run(python_command() + ["-c", code, str(start)], capture_output=True,
                             text=True, timeout=60)
        assert out.returncode == 0 and out.stdout.strip() in ("MemoryError", "ok"), \
            (start, out.stdout, out.stderr)
        outcomes.append(out.stdout.strip())
        if outcomes[-1] == "ok":
            break
    assert outcomes[-1] == "ok" and "MemoryError" in outcomes, outcomes


SUBINTERPRETER = {
    (3, 12): ("import _xxsubinterpreters as I", "I.run_string(I.create(isolated=True), code)"),
    (3, 13): ("import _interpreters as I", "r = I.exec(I.create(), code)\n"
                                           "assert r is None, r.formatted"),
}


@pytest.mark.skipif(sys.version_info[:2] not in SUBINTERPRETER,
                    reason="own-GIL subinterpreters are tested on 3.12 and 3.13")
def test_the_module_imports_in_an_own_gil_subinterpreter():
    # In a child: the subinterpreter gets its own module and exception type, and works.
    setup, run_it = SUBINTERPRETER[sys.version_info[:2]]
    inner = textwrap.dedent(f"""
        import sys
        sys.path[:] = {sys.path!r}
        import libcryptor
        assert libcryptor.decrypt(libcryptor.encrypt(b"inside", b"k"), b"k") == b"inside"
        try:
            libcryptor.decrypt(bytes(8), b"k")
        except libcryptor.BadEncryptedData:
            pass
        else:
            raise AssertionError("no BadEncryptedData")
    """)
    code = f"{setup}\nimport libcryptor\ncode = {inner!r}\n{run_it}\nprint('ok')\n"
    out = subprocess.run(python_command() + ["-c", code], capture_output=True, text=True,
                         timeout=60)
    assert out.returncode == 0 and out.stdout.strip() == "ok", out.stderr
