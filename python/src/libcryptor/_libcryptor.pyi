# Types of the extension behind libcryptor; the functions' contracts are in
# their docstrings.
from typing import Iterable, List, Optional, Sequence, Union

from _typeshed import ReadableBuffer

__version__: str

class BadEncryptedData(ValueError): ...

def encrypt(data: ReadableBuffer, key: Optional[ReadableBuffer] = None) -> bytes: ...
def decrypt(
    data: ReadableBuffer, key: Optional[ReadableBuffer] = None, *, strict: bool = True
) -> bytes: ...
def make_password(key: Optional[ReadableBuffer] = None) -> bytes: ...
def tea_framed_encrypt(data: ReadableBuffer, key: ReadableBuffer) -> bytes: ...
def tea_framed_decrypt(ct: ReadableBuffer, key: ReadableBuffer) -> bytes: ...
def encrypt_many(
    messages: Iterable[ReadableBuffer],
    key: Optional[ReadableBuffer] = None,
    *,
    keys: Optional[Sequence[Optional[ReadableBuffer]]] = None,
) -> List[bytes]: ...
def decrypt_many(
    messages: Iterable[ReadableBuffer],
    key: Optional[ReadableBuffer] = None,
    *,
    keys: Optional[Sequence[Optional[ReadableBuffer]]] = None,
    strict: bool = True,
) -> List[Union[bytes, BadEncryptedData]]: ...
