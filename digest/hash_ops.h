// MD5, SHA-1 and SHA-256 as one record each, so that code written once over
// `Hash` runs over all three (HMAC itself, the cryptor command, the tests):
//   State, BLOCK and OUT (bytes), NAME ("MD5", "SHA-1", "SHA-256");
//   init, update, final and digest (the one-call form; the three steps for
//     SHA-256, which has none), as md5.h, sha1.h and sha256.h say;
//   mac_init, mac_update, mac_final and mac: HMAC over the hash, as hmac.h
//     says;
//   overflowed(state): whether the context's bit count has wrapped (MD5 takes
//     the length modulo 2^64, as RFC 1321 says, so never).
// The records only forward; they hold no state.
#pragma once

#include "base/cxx20.h"

#include <cstdint>

#include "digest/hmac.h"
#include "digest/md5.h"
#include "digest/sha1.h"
#include "digest/sha256.h"

namespace cryptor {

struct Md5Ops {
  using State = Md5State;
  static constexpr std::int32_t BLOCK = MD5_BLOCK_LEN;
  static constexpr std::int32_t OUT = MD5_DIGEST_LEN;
  static constexpr const char* NAME = "MD5";
  static void init(State* s) { md5_init(s); }
  static void update(State* s, const std::uint8_t* p, std::int32_t n) { md5_update(s, p, n); }
  static void final(State* s, std::uint8_t* out) { md5_final(s, out); }
  static void digest(const std::uint8_t* p, std::int32_t n, std::uint8_t* out) {
    md5_digest(p, n, out);
  }
  static void mac_init(State* s, const std::uint8_t* k, std::int32_t k_len) {
    hmac_md5_init(s, k, k_len);
  }
  static void mac_update(State* s, const std::uint8_t* p, std::int32_t n) {
    hmac_md5_update(s, p, n);
  }
  static void mac_final(State* s, const std::uint8_t* k, std::int32_t k_len, std::uint8_t* out) {
    hmac_md5_final(s, k, k_len, out);
  }
  static void mac(const std::uint8_t* p, std::int32_t n, const std::uint8_t* k, std::int32_t k_len,
                  std::uint8_t* out) {
    hmac_md5(p, n, k, k_len, out);
  }
  static bool overflowed(const State& /*s*/) { return false; }
};

struct Sha1Ops {
  using State = Sha1State;
  static constexpr std::int32_t BLOCK = SHA1_BLOCK_LEN;
  static constexpr std::int32_t OUT = SHA1_DIGEST_LEN;
  static constexpr const char* NAME = "SHA-1";
  static void init(State* s) { sha1_init(s); }
  static void update(State* s, const std::uint8_t* p, std::int32_t n) { sha1_update(s, p, n); }
  static void final(State* s, std::uint8_t* out) { sha1_final(s, out); }
  static void digest(const std::uint8_t* p, std::int32_t n, std::uint8_t* out) {
    sha1_digest(p, n, out);
  }
  static void mac_init(State* s, const std::uint8_t* k, std::int32_t k_len) {
    hmac_sha1_init(s, k, k_len);
  }
  static void mac_update(State* s, const std::uint8_t* p, std::int32_t n) {
    hmac_sha1_update(s, p, n);
  }
  static void mac_final(State* s, const std::uint8_t* k, std::int32_t k_len, std::uint8_t* out) {
    hmac_sha1_final(s, k, k_len, out);
  }
  static void mac(const std::uint8_t* p, std::int32_t n, const std::uint8_t* k, std::int32_t k_len,
                  std::uint8_t* out) {
    hmac_sha1(p, n, k, k_len, out);
  }
  static bool overflowed(const State& s) { return s.overflowed != 0; }
};

struct Sha256Ops {
  using State = Sha256State;
  static constexpr std::int32_t BLOCK = SHA256_BLOCK_LEN;
  static constexpr std::int32_t OUT = SHA256_DIGEST_LEN;
  static constexpr const char* NAME = "SHA-256";
  static void init(State* s) { sha256_init(s); }
  static void update(State* s, const std::uint8_t* p, std::int32_t n) { sha256_update(s, p, n); }
  static void final(State* s, std::uint8_t* out) { sha256_final(s, out); }
  static void digest(const std::uint8_t* p, std::int32_t n, std::uint8_t* out) {
    State s;
    sha256_init(&s);
    sha256_update(&s, p, n);
    sha256_final(&s, out);
  }
  static void mac_init(State* s, const std::uint8_t* k, std::int32_t k_len) {
    hmac_sha256_init(s, k, k_len);
  }
  static void mac_update(State* s, const std::uint8_t* p, std::int32_t n) {
    hmac_sha256_update(s, p, n);
  }
  static void mac_final(State* s, const std::uint8_t* k, std::int32_t k_len, std::uint8_t* out) {
    hmac_sha256_final(s, k, k_len, out);
  }
  static void mac(const std::uint8_t* p, std::int32_t n, const std::uint8_t* k, std::int32_t k_len,
                  std::uint8_t* out) {
    hmac_sha256(p, n, k, k_len, out);
  }
  static bool overflowed(const State& s) { return s.overflowed != 0; }
};

}  // namespace cryptor
