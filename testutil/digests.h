// MD5, SHA-1 and SHA-256 as the tests and benchmarks see them: the records of
// digest/hash_ops.h, so a check or a benchmark written once runs over each,
// with the published digest of the empty message beside each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "digest/hash_ops.h"

namespace testutil {
using namespace cryptor;  // the library's C++ API

// Each record is the hash's record of digest/hash_ops.h (State, BLOCK, OUT,
// NAME, init/update/final, digest and the HMAC steps) with EMPTY, the
// published digest of the empty message.
struct Md5Hash : Md5Ops {
  static constexpr std::string_view EMPTY = "d41d8cd98f00b204e9800998ecf8427e";  // RFC 1321
};

struct Sha1Hash : Sha1Ops {
  // FIPS 180-4 examples
  static constexpr std::string_view EMPTY = "da39a3ee5e6b4b0d3255bfef95601890afd80709";
};

struct Sha256Hash : Sha256Ops {
  // FIPS 180-4 examples
  static constexpr std::string_view EMPTY =
      "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
};

// The HMAC over each hash, for the HMAC suites: Hash is the record above,
// State its context, D the MAC length and init/update/final/once the four
// HMAC operations.
template <class H>
struct MacOf {
  using Hash = H;
  using State = typename H::State;
  static constexpr std::size_t D = H::OUT;
  static constexpr auto init = H::mac_init;
  static constexpr auto update = H::mac_update;
  static constexpr auto final = H::mac_final;
  static constexpr auto once = H::mac;
};
using Md5Mac = MacOf<Md5Hash>;
using Sha1Mac = MacOf<Sha1Hash>;
using Sha256Mac = MacOf<Sha256Hash>;

// one_shot returns Hash::digest of the len bytes at data.
template <class Hash>
std::vector<std::uint8_t> one_shot(const std::uint8_t* data, std::int32_t len) {
  std::vector<std::uint8_t> out(Hash::OUT);
  Hash::digest(data, len, out.data());
  return out;
}

template <class Hash>
std::vector<std::uint8_t> one_shot(const std::vector<std::uint8_t>& msg) {
  return one_shot<Hash>(msg.data(), static_cast<std::int32_t>(msg.size()));
}

// update_pieces passes msg to Hash::update in pieces of the given lengths, in
// order. A piece of zero or less goes with null data and takes no byte. It
// returns how many bytes it passed; the pieces must fit in msg.
template <class Hash>
std::int32_t update_pieces(typename Hash::State* s, const std::vector<std::uint8_t>& msg,
                           const std::vector<std::int32_t>& pieces) {
  std::int32_t done = 0;
  for (std::int32_t piece : pieces) {
    Hash::update(s, piece > 0 ? msg.data() + done : nullptr, piece);
    if (piece > 0) done += piece;
  }
  return done;
}

// in_pieces returns the digest of msg fed through init, update_pieces and
// final; with no pieces, msg goes in one update.
template <class Hash>
std::vector<std::uint8_t> in_pieces(const std::vector<std::uint8_t>& msg,
                                    std::vector<std::int32_t> pieces = {}) {
  if (pieces.empty()) pieces.push_back(static_cast<std::int32_t>(msg.size()));
  typename Hash::State s;
  Hash::init(&s);
  update_pieces<Hash>(&s, msg, pieces);
  std::vector<std::uint8_t> out(Hash::OUT);
  Hash::final(&s, out.data());
  return out;
}

// byte_by_byte returns the digest of msg given to update one byte a call.
template <class Hash>
std::vector<std::uint8_t> byte_by_byte(const std::vector<std::uint8_t>& msg) {
  typename Hash::State s;
  Hash::init(&s);
  for (std::uint8_t b : msg)
    Hash::update(&s, &b, 1);
  std::vector<std::uint8_t> out(Hash::OUT);
  Hash::final(&s, out.data());
  return out;
}

// repeated returns text written times times over.
inline std::vector<std::uint8_t> repeated(std::string_view text, std::int32_t times) {
  std::vector<std::uint8_t> out;
  for (std::int32_t i = 0; i < times; ++i)
    out.insert(out.end(), text.begin(), text.end());
  return out;
}

// patterned returns n bytes that differ from their neighbours, for tests that
// compare two ways of hashing the same message.
inline std::vector<std::uint8_t> patterned(std::size_t n) {
  std::vector<std::uint8_t> out(n);
  for (std::size_t i = 0; i < n; ++i)
    out[i] = static_cast<std::uint8_t>(i * 7 + 3);
  return out;
}

}  // namespace testutil
