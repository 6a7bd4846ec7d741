"""The conformance vectors shared by every language's tests (tests/vectors/vectors.json, at the
path LIBCRYPTOR_VECTORS names). Cases of the default key (key_hex null) run with the key's bytes
given, and as the None key when the package was built with the vectors' default key."""
import json
import os

import pytest

import libcryptor
from conftest import built_default_key

PATH = os.environ.get("LIBCRYPTOR_VECTORS")
VECTORS = json.load(open(PATH, encoding="utf-8")) if PATH else {}
pytestmark = pytest.mark.skipif(not PATH, reason="LIBCRYPTOR_VECTORS is not set")


def cases(kind):
    found = VECTORS.get(kind, [])
    return pytest.mark.parametrize("case", found, ids=[c["name"] for c in found])


def keys(case):
    """The keys a case runs with: its bytes, and None where the build's default key is the one
    the vectors were made for."""
    if case["key_hex"] is not None:
        return [bytes.fromhex(case["key_hex"])]
    default = bytes.fromhex(VECTORS["default_key_hex"])
    return [default, None] if built_default_key() == default else [default]


def unhex(value):
    return None if value is None else bytes.fromhex(value)


def outcome(call):
    try:
        return call()
    except libcryptor.BadEncryptedData:
        return None


@cases("encrypt")
def test_encrypt(case):
    plain, cipher = bytes.fromhex(case["plain_hex"]), bytes.fromhex(case["cipher_hex"])
    for key in keys(case):
        assert libcryptor.encrypt(plain, key) == cipher
        assert libcryptor.decrypt(cipher, key) == plain


@cases("decrypt")
def test_decrypt(case):
    cipher = bytes.fromhex(case["cipher_hex"])
    for key in keys(case):
        assert outcome(lambda: libcryptor.decrypt(cipher, key, strict=False)) == unhex(
            case["lenient"])
        assert outcome(lambda: libcryptor.decrypt(cipher, key)) == unhex(case["strict"])


@cases("make_password")
def test_make_password(case):
    for key in keys(case):
        assert libcryptor.make_password(key) == bytes.fromhex(case["password_hex"])


@cases("tea_framed_decrypt")
def test_tea_framed_decrypt(case):
    key, cipher = bytes.fromhex(case["key_hex"]), bytes.fromhex(case["cipher_hex"])
    assert outcome(lambda: libcryptor.tea_framed_decrypt(cipher, key)) == unhex(case["plain_hex"])


def test_the_file_has_every_kind():
    for kind in ("encrypt", "decrypt", "make_password", "tea_framed_decrypt"):
        assert VECTORS.get(kind), kind
