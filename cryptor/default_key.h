// The default_key setting: the key bytes used whenever the caller passes a
// null key array. It is chosen when the library is built (CMake options
// CRYPTOR_DEFAULT_KEY, text, and CRYPTOR_DEFAULT_KEY_HEX, any bytes) and is
// read-only at run time. Ciphertext written under one value decrypts only
// under the same value. The setting is its own target, cryptor_default_key,
// compiled from a source generated when the build is configured, so that the
// bridge and the cryptor command take the same bytes and neither needs the
// other.
#pragma once

#include <cstdint>

#include "cryptor/cryptor.h"

namespace cryptor {

// default_key holds the default_key_len bytes of the setting followed by one
// zero byte, which is not part of the key. The factory value is the 21 ASCII
// bytes "KQW!~+=!+~ZUVZ)?-P]{]".
extern const std::uint8_t default_key[];
extern const std::int32_t default_key_len;

// default_cipher_key is derive_key(default_key, default_key_len), computed
// by derive_key itself when the generated source is compiled. It is a
// 16-byte key, and a 16-byte key derives to itself, so the bridge passes it
// to the cryptor as the key of a null key array with no copy and no hash.
extern const CryptKey default_cipher_key;

}  // namespace cryptor
