#include "cli/digests.h"

#include "cli/errors.h"
#include "cli/io.h"
#include "digest/crc32.h"
#include "digest/hmac.h"
#include "digest/md5.h"
#include "digest/sha1.h"
#include "digest/sha256.h"

namespace cli {
namespace {

struct Md5Ops {
  using State = Md5State;
  static constexpr std::size_t OUT = 16;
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
  static bool overflowed(const State&) { return false; }
};

struct Sha1Ops {
  using State = Sha1State;
  static constexpr std::size_t OUT = 20;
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

struct Sha256Ops {
  using State = Sha256State;
  static constexpr std::size_t OUT = 32;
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
Bytes run(const Bytes* key, const std::string& path) {
  const std::uint8_t* k = key != nullptr && !key->empty() ? key->data() : nullptr;
  const std::int32_t k_len = key != nullptr ? static_cast<std::int32_t>(key->size()) : 0;
  typename Hash::State state;
  if (key != nullptr) {
    Hash::mac_init(&state, k, k_len);
  } else {
    Hash::init(&state);
  }
  read_chunks(path, [&](const std::uint8_t* p, std::int32_t n) {
    if (key != nullptr) {
      Hash::mac_update(&state, p, n);
    } else {
      Hash::update(&state, p, n);
    }
  });
  if (Hash::overflowed(state)) {
    throw UsageError(display_name(path) + ": longer than " + Hash::NAME +
                     " can hash (2^61 - 1 bytes)");
  }
  Bytes out(Hash::OUT);
  if (key != nullptr) {
    Hash::mac_final(&state, k, k_len, out.data());
  } else {
    Hash::final(&state, out.data());
  }
  return out;
}

}  // namespace

Bytes digest_file(Hash hash, const Bytes* key, const std::string& path) {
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
  // crc32_compute checksums one whole buffer, so the register is carried
  // across chunks here with the same table: entry i is the register after the
  // byte i has been fed into a zero register.
  std::uint32_t reg = 0xFFFFFFFFu;
  read_chunks(path, [&](const std::uint8_t* p, std::int32_t n) {
    for (std::int32_t i = 0; i < n; ++i)
      reg = table.entries[(reg ^ p[i]) & 0xFFu] ^ (reg >> 8);
  });
  return ~reg;
}

}  // namespace cli
