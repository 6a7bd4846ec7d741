"""encrypt_many and decrypt_many against the one-message calls, the conformance vectors, and their
refusals: every entry must be what the one-message call gives for that message and key."""
import os
import random

import pytest

import libcryptor
from test_vectors import VECTORS, unhex

SEED = int(os.environ.get("LIBCRYPTOR_TEST_SEED", "20270103"))
# Lengths around the word and lane edges, each several times so that equal word counts share a
# vector group, and a few far apart so that the calls span size classes.
LENGTHS = [n for n in range(0, 70) for _ in range(3)] + [255, 256, 1000, 4093, 4096, 70000]


def messages(tag):
    r = random.Random(f"{SEED}/{tag}")
    print(f"seed {SEED} ({tag}); replay with LIBCRYPTOR_TEST_SEED={SEED}")
    lengths = list(LENGTHS)
    r.shuffle(lengths)
    return r, [r.randbytes(n) for n in lengths]


@pytest.mark.parametrize("key", [None, b"", b"k", bytes(range(16)), b"a key longer than 16 bytes"],
                         ids=["default", "empty", "short", "16 bytes", "hashed"])
def test_one_key_for_every_message_matches_the_single_calls(key):
    _r, plains = messages(f"one key {key}")
    cts = libcryptor.encrypt_many(plains, key)
    assert cts == [libcryptor.encrypt(p, key) for p in plains]
    for strict in (True, False):
        assert libcryptor.decrypt_many(cts, key, strict=strict) == plains


def test_one_key_per_message():
    r, plains = messages("keys")
    # Keys of every kind, None (the default key) and b"" (the empty key) among them, some shared.
    pool = [None, b"", b"k", r.randbytes(16), r.randbytes(40), r.randbytes(17)]
    keys = [pool[r.randrange(len(pool))] for _ in plains]
    cts = libcryptor.encrypt_many(plains, keys=keys)
    assert cts == [libcryptor.encrypt(p, k) for p, k in zip(plains, keys)]
    assert libcryptor.decrypt_many(cts, keys=keys) == plains
    # Bytes objects and other buffers alike, a generator of messages.
    assert libcryptor.decrypt_many((bytearray(c) for c in cts), keys=[
        None if k is None else memoryview(k) for k in keys]) == plains


def test_a_long_call_of_one_size_matches_the_single_calls():
    # More messages than one batch call takes, all of one size class (ciphertexts of 64 to 124
    # bytes), so they go in their own order over several calls; refusals scattered among them.
    r = random.Random(f"{SEED}/long")
    print(f"seed {SEED} (long); replay with LIBCRYPTOR_TEST_SEED={SEED}")
    plains = [r.randbytes(r.randrange(60, 121)) for _ in range(1500)]
    key = r.randbytes(16)
    cts = libcryptor.encrypt_many(plains, key)
    assert cts == [libcryptor.encrypt(p, key) for p in plains]
    bad = {0: bytes(7), 511: libcryptor.encrypt(b"x" * 64, b"wrong"), 512: b"", 1499: bytes(70)}
    mixed = [bad.get(i, c) for i, c in enumerate(cts)]
    got = libcryptor.decrypt_many(mixed, key)
    assert [i for i, g in enumerate(got) if outcome(g) is None] == sorted(bad)
    assert [g for i, g in enumerate(got) if i not in bad] == [p for i, p in enumerate(plains)
                                                               if i not in bad]


def outcome(entry):
    assert isinstance(entry, (bytes, libcryptor.BadEncryptedData)), entry
    return None if isinstance(entry, libcryptor.BadEncryptedData) else entry


@pytest.mark.skipif(not VECTORS, reason="LIBCRYPTOR_VECTORS is not set")
def test_the_decrypt_vectors_in_one_call():
    # Every decrypt case of the conformance file, accepted and refused, in one call each way.
    cases = VECTORS["decrypt"]
    default = bytes.fromhex(VECTORS["default_key_hex"])
    cts = [bytes.fromhex(c["cipher_hex"]) for c in cases]
    keys = [default if c["key_hex"] is None else bytes.fromhex(c["key_hex"]) for c in cases]
    for strict, field in ((True, "strict"), (False, "lenient")):
        got = libcryptor.decrypt_many(cts, keys=keys, strict=strict)
        assert [outcome(g) for g in got] == [unhex(c[field]) for c in cases], field


def test_a_refused_message_is_an_entry_and_the_others_decrypt():
    _r, plains = messages("refusals")
    cts = libcryptor.encrypt_many(plains, b"right")
    mixed = list(cts)
    bad = {3: bytes(7), 10: b"", 20: libcryptor.encrypt(b"other key", b"wrong"), 30: bytes(5)}
    for i, ct in bad.items():
        mixed[i] = ct
    got = libcryptor.decrypt_many(mixed, b"right")
    for i, entry in enumerate(got):
        if i in bad:
            assert type(entry) is libcryptor.BadEncryptedData, i
            assert str(entry) == "Bad encrypted data"
        else:
            assert entry == plains[i]
    assert libcryptor.encrypt_many([]) == [] and libcryptor.decrypt_many([]) == []


@pytest.mark.parametrize("call,exception", [
    (lambda: libcryptor.encrypt_many([b"a"], b"k", keys=[b"k"]), TypeError),
    (lambda: libcryptor.decrypt_many([bytes(8)], b"k", keys=[b"k"]), TypeError),
    (lambda: libcryptor.encrypt_many([b"a", b"b"], keys=[b"k"]), ValueError),
    (lambda: libcryptor.decrypt_many([bytes(8)], keys=[]), ValueError),
    (lambda: libcryptor.encrypt_many([b"a", "text"]), TypeError),
    (lambda: libcryptor.encrypt_many(b"abc"), TypeError),
    (lambda: libcryptor.encrypt_many(7), TypeError),
    (lambda: libcryptor.encrypt_many([b"a"], "key"), TypeError),
    (lambda: libcryptor.encrypt_many([b"a"], keys=["key"]), TypeError),
    (lambda: libcryptor.encrypt_many([memoryview(bytes(8))[::2]]), BufferError),
    (lambda: libcryptor.decrypt_many([bytes(8)], strict=None), TypeError),
    (lambda: libcryptor.decrypt_many([bytes(8)], b"k", True), TypeError),
    (lambda: libcryptor.encrypt_many([b"a"], b"k", [b"k"]), TypeError),
], ids=["encrypt key and keys", "decrypt key and keys", "too few keys", "no keys",
        "a str message", "bytes as the messages", "an int", "a str key", "a str in keys",
        "a strided message", "strict None", "strict by position", "keys by position"])
def test_argument_errors(call, exception):
    with pytest.raises(exception):
        call()


def test_a_message_over_the_limit_is_refused_before_allocating():
    import mmap

    from test_resources import MAP_NORESERVE
    m = mmap.mmap(-1, 2**32 + 4, flags=mmap.MAP_PRIVATE | mmap.MAP_ANONYMOUS | MAP_NORESERVE)
    view = memoryview(m)
    with pytest.raises(OverflowError, match=r"message 1 of 4294967300 bytes .* 2147483640"):
        libcryptor.encrypt_many([b"a", view])
    # As a ciphertext, it is a length no ciphertext has: an entry, with no slot made for it.
    got = libcryptor.decrypt_many([view, libcryptor.encrypt(b"a", b"k")], b"k")
    assert type(got[0]) is libcryptor.BadEncryptedData and got[1] == b"a"
    view.release()
    m.close()  # BufferError if a view were kept


def test_views_are_released_on_every_path():
    data, key = bytearray(bytes(8)), bytearray(b"k")
    for call in (lambda: libcryptor.encrypt_many([data], key),
                 lambda: libcryptor.decrypt_many([data], keys=[key]),
                 lambda: libcryptor.encrypt_many([data, "text"], key),
                 lambda: libcryptor.encrypt_many([data], keys=[key, key]),
                 lambda: libcryptor.decrypt_many([data], keys=[key, "text"])):
        try:
            call()
        except (TypeError, ValueError):
            pass
        data.extend(b"1234")  # BufferError if a view of data were still held
        key.extend(b"1")
