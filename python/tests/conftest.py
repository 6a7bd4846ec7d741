"""Settings the tests take from the environment that built the package.

LIBCRYPTOR_TEST_DEFAULT_KEY_HEX  the default key the package was built with, as hex (unset: the
                                 factory key)
LIBCRYPTOR_VECTORS               the conformance vectors (tests/vectors/vectors.json); unset, their
                                 tests skip
"""
import os

import pytest

FACTORY_KEY = b"KQW!~+=!+~ZUVZ)?-P]{]"


def built_default_key():
    hex_key = os.environ.get("LIBCRYPTOR_TEST_DEFAULT_KEY_HEX")
    return FACTORY_KEY if hex_key is None else bytes.fromhex(hex_key)


@pytest.fixture
def default_key():
    return built_default_key()
