#include "cli/digests.h"

#include "base/wipe.h"
#include "cli/errors.h"
#include "cli/io.h"
#include "digest/crc32.h"
#include "digest/hmac.h"
#include "digest/md5.h"
#include "digest/sha1.h"
#include "digest/sha256.h"

using namespace cryptor;  // the library's C++ API

namespace cli {
namespace {

// One record per hash over its public functions, so that run() is written
// once. MD5 counts its length modulo 2^64, as RFC 1321 says, so it never
// overflows.
struct Md5 {
  using State = Md5State;
  static constexpr std::size_t OUT = MD5_DIGEST_LEN;
  static constexpr const char* NAME = "MD5";
  static void init(State* s) { md5_init(s); }
  static void update(State* s, const std::uint8_t* p, std::int32_t n) { md5_update(s, p, n); }
  static void final(State* s, std::uint8_t* out) { md5_final(s, out); }
  static void mac_init(State* s, const std::uint8_t* k, std::int32_t n) { hmac_md5_init(s, k, n); }
  static void mac_update(State* s, const std::uint8_t* p, std::int32_t n) {
    hmac_md5_update(s, p, n);
  }
  static void mac_final(State* s, const std::uint8_t* k, std::int32_t n, std::uint8_t* out) {
    hmac_md5_final(s, k, n, out);
  }
  static bool overflowed(const State& /*s*/) { return false; }
};

struct Sha1 {
  using State = Sha1State;
  static constexpr std::size_t OUT = SHA1_DIGEST_LEN;
  static constexpr const char* NAME = "SHA-1";
  static void init(State* s) { sha1_init(s); }
  static void update(State* s, const std::uint8_t* p, std::int32_t n) { sha1_update(s, p, n); }
  static void final(State* s, std::uint8_t* out) { sha1_final(s, out); }
  static void mac_init(State* s, const std::uint8_t* k, std::int32_t n) { hmac_sha1_init(s, k, n); }
  static void mac_update(State* s, const std::uint8_t* p, std::int32_t n) {
    hmac_sha1_update(s, p, n);
  }
  static void mac_final(State* s, const std::uint8_t* k, std::int32_t n, std::uint8_t* out) {
    hmac_sha1_final(s, k, n, out);
  }
  static bool overflowed(const State& s) { return s.overflowed != 0; }
};

struct Sha256 {
  using State = Sha256State;
  static constexpr std::size_t OUT = SHA256_DIGEST_LEN;
  static constexpr const char* NAME = "SHA-256";
  static void init(State* s) { sha256_init(s); }
  static void update(State* s, const std::uint8_t* p, std::int32_t n) { sha256_update(s, p, n); }
  static void final(State* s, std::uint8_t* out) { sha256_final(s, out); }
  static void mac_init(State* s, const std::uint8_t* k, std::int32_t n) {
    hmac_sha256_init(s, k, n);
  }
  static void mac_update(State* s, const std::uint8_t* p, std::int32_t n) {
    hmac_sha256_update(s, p, n);
  }
  static void mac_final(State* s, const std::uint8_t* k, std::int32_t n, std::uint8_t* out) {
    hmac_sha256_final(s, k, n, out);
  }
  static bool overflowed(const State& s) { return s.overflowed != 0; }
};

template <class Hash>
Bytes run(const SecretBytes* key, const std::string& path) {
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
  if (Hash::overflowed(state)) {
    secure_wipe(&state, sizeof state);
    throw UsageError(display_name(path) + ": longer than " + Hash::NAME +
                     " can hash (2^61 - 1 bytes)");
  }
  Bytes out(Hash::OUT);
  if (key != nullptr) {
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
      return run<Md5>(key, path);
    case Hash::sha1:
      return run<Sha1>(key, path);
    case Hash::sha256:
      return run<Sha256>(key, path);
  }
  return {};
}

std::uint32_t crc32_file(const std::string& path) {
  Crc32Table table;
  crc32_build_table(&table);
  std::uint32_t crc = 0;
  read_chunks(
      path, [&](const std::uint8_t* p, std::int32_t n) { crc = crc32_update(crc, p, n, &table); });
  return crc;
}

}  // namespace cli
