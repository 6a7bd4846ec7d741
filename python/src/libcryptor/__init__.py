"""libcryptor: the cryptor and TEA framed formats of libcryptor.

encrypt, decrypt and make_password are those of the Java class
com.vantrel.ostyx.OstyxCryptor, byte for byte; a key of None is the build's
default key, as a null key array is in Java, and an empty key is a key of its
own. decrypt is strict by default: it accepts only the frames encrypt writes
(strict=False: any trailer in range, as the Java class); strict is True or
False. Every refused ciphertext raises BadEncryptedData, a ValueError. Inputs
are any contiguous buffer (a buffer that is not contiguous raises
BufferError); results are bytes. encrypt_many and decrypt_many run many messages
in one call, side by side in the CPU's vector units; a refused message's entry
in decrypt_many's list is a BadEncryptedData instance.
"""
from libcryptor._libcryptor import (
    BadEncryptedData,
    __version__,
    decrypt,
    decrypt_many,
    encrypt,
    encrypt_many,
    make_password,
    tea_framed_decrypt,
    tea_framed_encrypt,
)

__all__ = [
    "BadEncryptedData",
    "__version__",
    "decrypt",
    "decrypt_many",
    "encrypt",
    "encrypt_many",
    "make_password",
    "tea_framed_decrypt",
    "tea_framed_encrypt",
]
