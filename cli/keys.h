// The key of a keyed command, from one of five sources. An empty key is a
// key (the all-zero cipher key, the empty HMAC key), never the default key.
#pragma once

#include <string>
#include <string_view>

#include "cli/secret.h"

namespace cli {

enum class KeySource {
  text,  // --key TEXT: the bytes of the argument
  hex,  // --key-hex HEX: hex digits, whitespace allowed
  file,  // --key-file FILE: the file's raw bytes
  env,  // --key-env NAME: the bytes of an environment variable
  default_key,  // --default-key: the build's default key, as a null key array in Java
};

// load_key returns the key bytes, in memory wiped when freed; value is the
// option's argument (unused for the default key). --key-file - reads
// standard input. Throws UsageError naming the option for bad hex, an
// unreadable file, an unset variable or a key over 2^31 - 1 bytes.
SecretBytes load_key(KeySource source, std::string_view value);

}  // namespace cli
