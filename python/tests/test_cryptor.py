"""The package's calls against outside answers (the README's demo, hashlib's MD5, the formats'
length rules), their round trips, the inputs they take and refuse, and their threads."""
import array
import hashlib
import importlib.metadata
import os
import pathlib
import random
import shutil
import subprocess
import threading

import pytest

import libcryptor
from conftest import FACTORY_KEY, built_default_key

SEED = int(os.environ.get("LIBCRYPTOR_TEST_SEED", "20270102"))
LENGTHS = list(range(0, 71)) + [119, 120, 255, 256, 1023, 2047, 2048, 2049, 4096, 65537]
KEYS = [None, b"", b"k", bytes(range(1, 17)), bytes(range(1, 18)), b"a much longer key " * 7]
factory_only = pytest.mark.skipif(built_default_key() != FACTORY_KEY,
                                  reason="built with another default key")


def rng(tag):
    r = random.Random(f"{SEED}/{tag}")
    print(f"seed {SEED} ({tag}); replay with LIBCRYPTOR_TEST_SEED={SEED}")
    return r


def derived(key):
    """makePassword's bytes: the key itself up to 16 bytes, its MD5 digest beyond."""
    return key if len(key) <= 16 else hashlib.md5(key).digest()


# The README's demo: "make demo" through the JVM, under the factory default key.
DEMO_PLAIN = b"Hello from libcryptor!"
DEMO_CIPHER = "f6cb8ba31c389d14c24c7beb645c38c85c2224048a9b10e83e346971"


@factory_only
def test_demo_ciphertext_under_the_factory_key():
    assert libcryptor.encrypt(DEMO_PLAIN).hex() == DEMO_CIPHER
    assert libcryptor.encrypt(DEMO_PLAIN, None).hex() == DEMO_CIPHER
    for strict in (True, False):
        assert libcryptor.decrypt(bytes.fromhex(DEMO_CIPHER), strict=strict) == DEMO_PLAIN


def test_the_default_key_is_the_one_built_in(default_key):
    plain = b"the default key's text"
    assert libcryptor.make_password() == derived(default_key)
    assert libcryptor.make_password(None) == derived(default_key)
    assert libcryptor.encrypt(plain) == libcryptor.encrypt(plain, default_key)
    assert libcryptor.decrypt(libcryptor.encrypt(plain, default_key)) == plain


def test_an_empty_key_is_not_the_default_key():
    assert libcryptor.encrypt(b"abc", b"") != libcryptor.encrypt(b"abc", None)
    assert libcryptor.make_password(b"") == b""
    with pytest.raises(libcryptor.BadEncryptedData):
        libcryptor.decrypt(libcryptor.encrypt(b"abc", b""), None)


@pytest.mark.parametrize("key", [b"k", b"12345", bytes(range(16)), bytes(range(17)), b"x" * 100])
def test_make_password(key):
    assert libcryptor.make_password(key) == derived(key)[: min(len(key), 16)]


def test_round_trips_at_every_length():
    r = rng("round trips")
    for key in KEYS:
        for n in LENGTHS:
            plain = r.randbytes(n)
            ct = libcryptor.encrypt(plain, key)
            assert len(ct) == 4 * -(-n // 4) + 4, (n, key)
            for strict in (True, False):
                assert libcryptor.decrypt(ct, key, strict=strict) == plain, (n, key, strict)
            if key is not None:
                tea = libcryptor.tea_framed_encrypt(plain, key)
                assert len(tea) == (n + 17) & ~7, (n, key)
                assert libcryptor.tea_framed_decrypt(tea, key) == plain, (n, key)


def test_the_empty_plaintext_round_trips():
    for key in (None, b"", b"key"):
        ct = libcryptor.encrypt(b"", key)
        assert len(ct) == 4
        assert libcryptor.decrypt(ct, key) == b""
        assert libcryptor.decrypt(ct, key, strict=False) == b""
    assert libcryptor.tea_framed_decrypt(libcryptor.tea_framed_encrypt(b"", b"k"), b"k") == b""


def test_results_are_bytes():
    ct = libcryptor.encrypt(bytearray(b"abc"), bytearray(b"k"))
    tea = libcryptor.tea_framed_encrypt(bytearray(b"abc"), b"k")
    for value in (ct, libcryptor.decrypt(bytearray(ct), b"k"), libcryptor.make_password(b"k"),
                  tea, libcryptor.tea_framed_decrypt(bytearray(tea), b"k")):
        assert type(value) is bytes


def buffers(raw):
    """The same bytes as each kind of contiguous buffer, one at an odd address."""
    yield "bytes", raw
    yield "bytearray", bytearray(raw)
    yield "memoryview", memoryview(raw)
    yield "odd address", memoryview(b"\0" + raw)[1:]
    yield "array of bytes", array.array("B", raw)
    if len(raw) % 4 == 0:
        yield "array of words", array.array("I", raw)
        yield "cast memoryview", memoryview(raw).cast("I")
    try:
        import numpy
    except ImportError:
        return
    yield "numpy", numpy.frombuffer(raw, dtype=numpy.uint8)


def test_every_contiguous_buffer_is_taken():
    r = rng("buffers")
    plain, key = r.randbytes(40), r.randbytes(20)
    ct = libcryptor.encrypt(plain, key)
    tea = libcryptor.tea_framed_encrypt(plain, key)
    for name, p in buffers(plain):
        assert libcryptor.encrypt(p, key) == ct, name
        assert libcryptor.decrypt(libcryptor.encrypt(p, key), key) == plain, name
    for name, k in buffers(key):
        assert libcryptor.encrypt(plain, k) == ct, name
        assert libcryptor.make_password(k) == derived(key)[:16], name
        assert libcryptor.tea_framed_decrypt(tea, k) == plain, name
    for name, c in buffers(ct):
        assert libcryptor.decrypt(c, key) == plain, name
        assert libcryptor.decrypt(c, key, strict=False) == plain, name
    for name, t in buffers(tea):
        assert libcryptor.tea_framed_decrypt(t, key) == plain, name


# Each argument that takes a buffer, as a call of one argument v.
BUFFER_ARGUMENTS = [
    ("encrypt data", lambda v: libcryptor.encrypt(v)),
    ("encrypt key", lambda v: libcryptor.encrypt(b"abc", v)),
    ("decrypt data", lambda v: libcryptor.decrypt(v)),
    ("decrypt key", lambda v: libcryptor.decrypt(bytes(8), v)),
    ("make_password key", lambda v: libcryptor.make_password(v)),
    ("tea_framed_encrypt data", lambda v: libcryptor.tea_framed_encrypt(v, b"k")),
    ("tea_framed_encrypt key", lambda v: libcryptor.tea_framed_encrypt(b"abc", v)),
    ("tea_framed_decrypt ct", lambda v: libcryptor.tea_framed_decrypt(v, b"k")),
    ("tea_framed_decrypt key", lambda v: libcryptor.tea_framed_decrypt(bytes(16), v)),
]


@pytest.mark.parametrize("call", [c for _, c in BUFFER_ARGUMENTS],
                         ids=[n for n, _ in BUFFER_ARGUMENTS])
@pytest.mark.parametrize("value", ["text", "", 7, [1, 2]], ids=["str", "empty str", "int", "list"])
def test_what_is_no_buffer_is_a_type_error(call, value):
    with pytest.raises(TypeError):
        call(value)


def test_none_is_no_data_and_no_tea_key():
    for call in (lambda: libcryptor.encrypt(None), lambda: libcryptor.decrypt(None),
                 lambda: libcryptor.tea_framed_encrypt(b"a", None),
                 lambda: libcryptor.tea_framed_decrypt(bytes(16), None)):
        with pytest.raises(TypeError):
            call()


def strided_views():
    """Views whose bytes are not one contiguous block."""
    yield "memoryview [::2]", memoryview(bytes(range(32)))[::2]
    yield "memoryview [::-1]", memoryview(bytes(range(32)))[::-1]
    try:
        import numpy
    except ImportError:
        return
    yield "numpy [::2]", numpy.arange(32, dtype=numpy.uint8)[::2]
    yield "numpy Fortran order", numpy.asfortranarray(numpy.zeros((4, 8), dtype=numpy.uint8))


def test_a_strided_view_is_a_buffer_error():
    for name, view in strided_views():
        for argument, call in BUFFER_ARGUMENTS:
            try:
                call(view)
            except BufferError:
                continue
            except Exception as e:  # NumPy's own refusal is a ValueError
                pytest.fail(f"{name}, {argument}: {e!r}")
            pytest.fail(f"{name}, {argument}: no error")


def test_the_package_exports_its_names():
    assert sorted(libcryptor.__all__) == sorted(
        ["BadEncryptedData", "__version__", "decrypt", "decrypt_many", "encrypt", "encrypt_many",
         "make_password", "tea_framed_decrypt", "tea_framed_encrypt"])
    namespace = {}
    exec("from libcryptor import *", namespace)
    assert namespace["__version__"] == libcryptor.__version__


def test_arguments_by_keyword_and_their_errors():
    ct = libcryptor.encrypt(data=b"abc", key=b"k")
    assert libcryptor.decrypt(key=b"k", data=ct, strict=False) == b"abc"
    assert libcryptor.make_password(key=b"k") == b"k"
    tea = libcryptor.tea_framed_encrypt(data=b"abc", key=b"k")
    assert libcryptor.tea_framed_decrypt(ct=tea, key=b"k") == b"abc"
    for bad in (lambda: libcryptor.decrypt(ct, b"k", False),        # strict is keyword-only
                lambda: libcryptor.encrypt(b"a", b"k", b"x"),
                lambda: libcryptor.encrypt(b"a", data=b"b"),
                lambda: libcryptor.encrypt(b"a", nonsense=1),
                lambda: libcryptor.encrypt(),
                lambda: libcryptor.tea_framed_encrypt(b"a"),
                lambda: libcryptor.make_password(b"a", b"b")):
        with pytest.raises(TypeError):
            bad()


def refused(call):
    with pytest.raises(libcryptor.BadEncryptedData) as e:
        call()
    assert str(e.value) == "Bad encrypted data"


def test_bad_encrypted_data_is_a_value_error():
    assert issubclass(libcryptor.BadEncryptedData, ValueError)
    assert libcryptor.BadEncryptedData.__module__ == "libcryptor"


@pytest.mark.parametrize("strict", [True, False])
def test_lengths_no_ciphertext_has_are_refused(strict):
    for n in (0, 1, 2, 3, 5, 6, 7, 9, 15, 17):
        refused(lambda: libcryptor.decrypt(bytes(n), b"k", strict=strict))


@pytest.mark.parametrize("strict", [True, False])
def test_a_wrong_key_or_damage_is_refused(strict):
    # At these lengths a wrong trailer passes the lenient check with odds of
    # (R + 1) / 2**32 at most: the seed fixes the cases, none of which passes.
    r = rng(f"wrong key {strict}")
    for n in range(1, 65):
        ct = libcryptor.encrypt(r.randbytes(n), b"the right key")
        refused(lambda: libcryptor.decrypt(ct, b"the wrong key", strict=strict))
        damaged = bytearray(ct)
        damaged[r.randrange(len(ct))] ^= 1 << r.randrange(8)
        refused(lambda: libcryptor.decrypt(damaged, b"the right key", strict=strict))


def test_tea_framed_refusals():
    for n in (0, 8, 15, 17, 23):
        refused(lambda: libcryptor.tea_framed_decrypt(bytes(n), b"k"))
    ct = bytearray(libcryptor.tea_framed_encrypt(b"some plaintext", b"k"))
    for bit in range(8):
        damaged = bytearray(ct)
        damaged[-1] ^= 1 << bit  # the zero tail no longer checks
        refused(lambda: libcryptor.tea_framed_decrypt(damaged, b"k"))
    refused(lambda: libcryptor.tea_framed_decrypt(ct, b"another key"))


def test_decrypt_in_threads():
    # Large enough that each call runs without the GIL, so the threads
    # overlap inside the C code.
    r = rng("threads")
    jobs = []
    for i in range(8):
        plain = r.randbytes(200_000 + 4 * i + i % 3)
        key = r.randbytes(5 + 3 * i) if i % 2 else None
        jobs.append((plain, key, libcryptor.encrypt(plain, key),
                     libcryptor.tea_framed_encrypt(plain, key or b"tea")))
    failures = []

    def work(plain, key, ct, tea):
        for round_ in range(20):
            if (libcryptor.decrypt(ct, key, strict=round_ % 2 == 0) != plain
                    or libcryptor.encrypt(plain, key) != ct
                    or libcryptor.tea_framed_decrypt(tea, key or b"tea") != plain):
                failures.append((len(plain), round_))

    threads = [threading.Thread(target=work, args=job) for job in jobs]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert failures == []


def test_the_package_ships_its_types_and_version():
    folder = pathlib.Path(libcryptor.__file__).parent
    assert (folder / "py.typed").is_file()
    assert (folder / "_libcryptor.pyi").is_file()
    assert libcryptor.__version__ == importlib.metadata.version("libcryptor")


@pytest.mark.skipif(shutil.which("nm") is None, reason="no nm")
def test_the_extension_exports_its_init_function_alone():
    extension = libcryptor._libcryptor.__file__
    out = subprocess.run(["nm", "-D", "--defined-only", extension], capture_output=True,
                         text=True, check=True).stdout
    assert [line.split()[-1] for line in out.splitlines()] == ["PyInit__libcryptor"]
