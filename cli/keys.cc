#include "cli/keys.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "cli/errors.h"
#include "cli/io.h"
#include "cryptor/default_key.h"

using namespace cryptor;  // the library's C++ API

namespace cli {
namespace {

// Key lengths are signed 32-bit in the library.
constexpr std::uint64_t KEY_LIMIT = INT32_MAX;

SecretBytes bytes_of(const std::string& s) { return SecretBytes(s.begin(), s.end()); }

}  // namespace

SecretBytes load_key(KeySource source, const std::string& value) {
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
        return read_small(value, KEY_LIMIT, "the longest key a command takes");
      } catch (const UsageError& e) {
        throw UsageError(std::string("--key-file ") + e.what());
      }
    case KeySource::env: {
      const char* v = std::getenv(value.c_str());
      if (v == nullptr) throw UsageError("--key-env " + value + ": the variable is not set");
      return SecretBytes(v, v + std::strlen(v));
    }
    case KeySource::default_key:
      return SecretBytes(default_key, default_key + default_key_len);
  }
  throw UsageError("no key");
}

}  // namespace cli
