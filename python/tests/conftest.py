"""Settings the tests take from the environment that built the package.

LIBCRYPTOR_TEST_DEFAULT_KEY_HEX  the default key the package was built with, as hex (unset: the
                                 factory key)
LIBCRYPTOR_VECTORS               the conformance vectors (tests/vectors/vectors.json); unset, their
                                 tests skip
LIBCRYPTOR_TEST_PYTHON           the command that starts this interpreter in a child (unset:
                                 sys.executable), for an interpreter run under qemu
LIBCRYPTOR_TEST_EMULATED         set to 1 under qemu-user: what its emulation cannot show (an
                                 address-space limit) is skipped
"""
import os
import shlex
import sys

import pytest

FACTORY_KEY = b"KQW!~+=!+~ZUVZ)?-P]{]"


def python_command():
    command = os.environ.get("LIBCRYPTOR_TEST_PYTHON")
    return shlex.split(command) if command else [sys.executable]


EMULATED = os.environ.get("LIBCRYPTOR_TEST_EMULATED") == "1"


def built_default_key():
    hex_key = os.environ.get("LIBCRYPTOR_TEST_DEFAULT_KEY_HEX")
    return FACTORY_KEY if hex_key is None else bytes.fromhex(hex_key)


@pytest.fixture
def default_key():
    return built_default_key()
