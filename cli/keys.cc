#include "cli/keys.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "cli/errors.h"
#include "cli/io.h"
#include "cli/quote.h"
#include "cryptor/default_key.h"

using namespace cryptor;  // the library's C++ API

namespace cli {
namespace {

// Key lengths are signed 32-bit in the library.
constexpr std::uint64_t KEY_LIMIT = INT32_MAX;

SecretBytes bytes_of(std::string_view s) { return SecretBytes(s.begin(), s.end()); }

}  // namespace

SecretBytes load_key(KeySource source, std::string_view value) {
  switch (source) {
    case KeySource::text:
      return bytes_of(value);
    case KeySource::hex:
      try {
        SecretBytes key(value.size() / 2 + 1);
        HexDecoder decoder;
        key.resize(decoder.feed(value, key.data()));
        decoder.finish();
        return key;
      } catch (const DecodeError& e) {
        throw UsageError(std::string("--key-hex: ") + e.what());
      }
    case KeySource::file:
      try {
        SecretBytes key =
            read_small(std::string(value), KEY_LIMIT, "the longest key a command takes");
        if (!key.empty() && key.back() == '\n') {
          // The newline stays part of the key, as the bytes of the file are
          // the key; most such files were made by echo by mistake.
          std::cerr << "cryptor: warning: --key-file " << quote_file(std::string(value))
                    << ": the key ends with a newline, which is part of the key; to leave it out, "
                       "write the file with printf '%s' KEY > FILE or tr -d '\\n'\n";
        }
        return key;
      } catch (const UsageError& e) {
        throw UsageError(std::string("--key-file ") + e.what());
      }
    case KeySource::env: {
      const char* v = std::getenv(std::string(value).c_str());
      if (v == nullptr) throw UsageError("--key-env " + quote(value) + ": the variable is not set");
      return SecretBytes(v, v + std::strlen(v));
    }
    case KeySource::default_key:
      return SecretBytes(default_key, default_key + default_key_len);
  }
  throw UsageError("no key");
}

}  // namespace cli
