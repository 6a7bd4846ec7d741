/*
 * Streams a file through a hash, an HMAC or a CRC-32, chunk by chunk. digest_file picks the
 * operations class for the hash, and run drives its state through init, updates, the overflow
 * check and final. crc32_file needs only a table and a running value.
 */
#include "cli/digests.h"

#include "base/wipe.h"
#include "cli/errors.h"
#include "cli/io.h"
#include "digest/crc32.h"
#include "digest/hash_ops.h"

using namespace cryptor;  // the library's C++ API

namespace cli {
namespace {

template <class Hash>
Bytes run(const SecretBytes* key, const std::string& path) {
  // An empty key still selects HMAC, with a null pointer and length 0; only a null key selects the
  // plain hash.
  const std::uint8_t* k = key != nullptr && !key->empty() ? key->data() : nullptr;
  const std::int32_t k_len = key != nullptr ? static_cast<std::int32_t>(key->size()) : 0;
  typename Hash::State state;
  if (key != nullptr) {
    Hash::mac_init(&state, k, k_len);
  } else {
    Hash::init(&state);
  }
  try {
    read_chunks(path, [&](const std::uint8_t* p, std::int32_t n) {
      if (key != nullptr) {
        Hash::mac_update(&state, p, n);
      } else {
        Hash::update(&state, p, n);
      }
    });
  } catch (...) {
    secure_wipe(&state, sizeof state);
    throw;
  }
  // Tested once after the whole read, so an overlong input is refused only at its end, before
  // final.
  if (Hash::overflowed(state)) {
    secure_wipe(&state, sizeof state);
    throw UsageError(display_name(path) + ": longer than " + Hash::NAME +
                     " can hash (2^61 - 1 bytes)");
  }
  Bytes out(static_cast<std::size_t>(Hash::OUT));
  if (key != nullptr) {
    // The key is used again here, so it must stay unchanged during the read.
    Hash::mac_final(&state, k, k_len, out.data());
  } else {
    Hash::final(&state, out.data());
  }
  // An HMAC context holds the inner hash of the key block.
  secure_wipe(&state, sizeof state);
  return out;
}

}  // namespace

Bytes digest_file(Hash hash, const SecretBytes* key, const std::string& path) {
  switch (hash) {
    case Hash::md5:
      return run<Md5Ops>(key, path);
    case Hash::sha1:
      return run<Sha1Ops>(key, path);
    case Hash::sha256:
      return run<Sha256Ops>(key, path);
  }
  return {};
}

std::uint32_t crc32_file(const std::string& path) {
  Crc32Table table;
  crc32_build_table(&table);
  // Each chunk continues from the last value; without chunks the result is 0.
  std::uint32_t crc = 0;
  read_chunks(
      path, [&](const std::uint8_t* p, std::int32_t n) { crc = crc32_update(crc, p, n, &table); });
  return crc;
}

}  // namespace cli
