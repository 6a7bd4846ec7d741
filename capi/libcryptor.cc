// The C API of include/libcryptor.h over the C++ core: each function converts
// its arguments, calls the core once and maps the result. The contracts are
// in the header.
#include "libcryptor.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/wipe.h"
#include "cryptor/cryptor.h"
#include "cryptor/default_key.h"
#include "digest/crc32.h"
#include "digest/hmac.h"
#include "digest/md5.h"
#include "digest/sha1.h"
#include "digest/sha256.h"
#include "tea/tea.h"
#include "tea/tea_framed.h"

namespace {

namespace core = cryptor;

static_assert(CRYPTOR_E_DECRYPT == core::CRYPTOR_E_DECRYPT);
static_assert(CRYPTOR_E_TAIL == core::TEA_FRAMED_E_TAIL);

// The C contexts are storage for the core's records, which must fit them.
template <class Ctx, class State>
State* state_of(Ctx* ctx) {
  static_assert(sizeof(State) <= sizeof(Ctx));
  static_assert(alignof(State) <= alignof(Ctx));
  return reinterpret_cast<State*>(ctx);
}
static_assert(sizeof(core::TeaKey) == sizeof(cryptor_tea_key));

const core::TeaKey* tea_key_of(const cryptor_tea_key* key) {
  return reinterpret_cast<const core::TeaKey*>(key);
}

// A null key is the default key: its derived key, a 16-byte key that derives
// to itself.
struct Key {
  const std::uint8_t* bytes;
  std::int32_t len;
};
Key key_or_default(const std::uint8_t* key, std::int32_t key_len) {
  if (key == nullptr) return {core::default_cipher_key.bytes, 16};
  return {key, key_len};
}

// The reflected CRC-32 table, built when the library is compiled.
constexpr core::Crc32Table make_crc_table() {
  core::Crc32Table t{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t r = i;
    for (int bit = 0; bit < 8; ++bit)
      r = (r & 1) != 0 ? r >> 1 ^ 0xEDB88320u : r >> 1;
    t.entries[i] = r;
  }
  return t;
}
constexpr core::Crc32Table CRC_TABLE = make_crc_table();

}  // namespace

extern "C" {

const char* cryptor_version(void) { return CRYPTOR_VERSION; }

int32_t cryptor_encrypt(const uint8_t* in, int32_t in_len, const uint8_t* key, int32_t key_len,
                        uint8_t* out, int32_t out_cap) {
  const Key k = key_or_default(key, key_len);
  return core::cryptor_encrypt(in, in_len, k.bytes, k.len, out, out_cap);
}

int32_t cryptor_decrypt(const uint8_t* in, int32_t in_len, const uint8_t* key, int32_t key_len,
                        uint8_t* out, int32_t out_cap) {
  const Key k = key_or_default(key, key_len);
  return core::cryptor_decrypt(in, in_len, k.bytes, k.len, out, out_cap);
}

int32_t cryptor_decrypt_strict(const uint8_t* in, int32_t in_len, const uint8_t* key,
                               int32_t key_len, uint8_t* out, int32_t out_cap) {
  const Key k = key_or_default(key, key_len);
  return core::cryptor_decrypt_strict(in, in_len, k.bytes, k.len, out, out_cap);
}

int32_t cryptor_make_password(const uint8_t* key, int32_t key_len, uint8_t out[16]) {
  if (key == nullptr) {
    // The default key's cipher key is derived already.
    const std::int32_t n = core::default_key_len < 16 ? core::default_key_len : 16;
    std::memcpy(out, core::default_cipher_key.bytes, static_cast<std::size_t>(n));
    return n;
  }
  if (key_len <= 0) return 0;
  core::CryptKey derived;
  core::derive_key(key, key_len, &derived);
  const std::int32_t n = key_len < 16 ? key_len : 16;
  std::memcpy(out, derived.bytes, static_cast<std::size_t>(n));
  core::secure_wipe(&derived, sizeof derived);
  return n;
}

void cryptor_tea_load_key(const uint8_t* key, int32_t key_len, cryptor_tea_key* out) {
  core::tea_load_key(key, key_len, reinterpret_cast<core::TeaKey*>(out));
}

void cryptor_tea_encrypt_block(const uint8_t in[8], const cryptor_tea_key* key, uint8_t out[8]) {
  core::tea_encrypt_block(in, tea_key_of(key), out);
}

void cryptor_tea_decrypt_block(const uint8_t in[8], const cryptor_tea_key* key, uint8_t out[8]) {
  core::tea_decrypt_block(in, tea_key_of(key), out);
}

int32_t cryptor_tea_framed_size(int32_t n) {
  if (n < 0 || n > INT32_MAX - 17) return CRYPTOR_E_SIZE;
  return core::tea_framed_size(n);
}

int32_t cryptor_tea_framed_encrypt(const uint8_t* in, int32_t in_len, const uint8_t* key,
                                   int32_t key_len, uint8_t* out, int32_t out_cap) {
  const std::int32_t size = cryptor_tea_framed_size(in_len);
  if (size < 0 || (in == nullptr && in_len > 0) || (key == nullptr && key_len > 0) ||
      out == nullptr || out_cap < size)
    return CRYPTOR_E_SIZE;
  return core::tea_framed_encrypt(in, in_len, key, key_len, out);
}

int32_t cryptor_tea_framed_decrypt(const uint8_t* in, int32_t in_len, const uint8_t* key,
                                   int32_t key_len, uint8_t* out, int32_t out_cap) {
  if (in == nullptr || out == nullptr || (key == nullptr && key_len > 0)) return CRYPTOR_E_SIZE;
  const std::int32_t r = core::tea_framed_decrypt_checked(in, in_len, key, key_len, out, out_cap);
  if (r == core::TEA_FRAMED_E_TAIL) {
    // The plaintext's length is not reported; it is at most both of these.
    const std::int32_t most = in_len - 10 < out_cap ? in_len - 10 : out_cap;
    core::secure_wipe(out, static_cast<std::size_t>(most));
    return CRYPTOR_E_TAIL;
  }
  return r < 0 ? CRYPTOR_E_SIZE : r;
}

void cryptor_md5_init(cryptor_md5_ctx* ctx) {
  core::md5_init(state_of<cryptor_md5_ctx, core::Md5State>(ctx));
}
void cryptor_md5_update(cryptor_md5_ctx* ctx, const uint8_t* data, int32_t len) {
  core::md5_update(state_of<cryptor_md5_ctx, core::Md5State>(ctx), data, len);
}
void cryptor_md5_final(cryptor_md5_ctx* ctx, uint8_t out[16]) {
  core::md5_final(state_of<cryptor_md5_ctx, core::Md5State>(ctx), out);
}
void cryptor_md5(const uint8_t* data, int32_t len, uint8_t out[16]) {
  core::md5_digest(data, len, out);
}

void cryptor_sha1_init(cryptor_sha1_ctx* ctx) {
  core::sha1_init(state_of<cryptor_sha1_ctx, core::Sha1State>(ctx));
}
void cryptor_sha1_update(cryptor_sha1_ctx* ctx, const uint8_t* data, int32_t len) {
  core::sha1_update(state_of<cryptor_sha1_ctx, core::Sha1State>(ctx), data, len);
}
void cryptor_sha1_final(cryptor_sha1_ctx* ctx, uint8_t out[20]) {
  core::sha1_final(state_of<cryptor_sha1_ctx, core::Sha1State>(ctx), out);
}
void cryptor_sha1(const uint8_t* data, int32_t len, uint8_t out[20]) {
  core::sha1_digest(data, len, out);
}

void cryptor_sha256_init(cryptor_sha256_ctx* ctx) {
  core::sha256_init(state_of<cryptor_sha256_ctx, core::Sha256State>(ctx));
}
void cryptor_sha256_update(cryptor_sha256_ctx* ctx, const uint8_t* data, int32_t len) {
  core::sha256_update(state_of<cryptor_sha256_ctx, core::Sha256State>(ctx), data, len);
}
void cryptor_sha256_final(cryptor_sha256_ctx* ctx, uint8_t out[32]) {
  core::sha256_final(state_of<cryptor_sha256_ctx, core::Sha256State>(ctx), out);
}
void cryptor_sha256(const uint8_t* data, int32_t len, uint8_t out[32]) {
  core::Sha256State s;
  core::sha256_init(&s);
  core::sha256_update(&s, data, len);
  core::sha256_final(&s, out);
}

void cryptor_hmac_md5_init(cryptor_md5_ctx* ctx, const uint8_t* key, int32_t key_len) {
  core::hmac_md5_init(state_of<cryptor_md5_ctx, core::Md5State>(ctx), key, key_len);
}
void cryptor_hmac_md5_update(cryptor_md5_ctx* ctx, const uint8_t* data, int32_t len) {
  core::hmac_md5_update(state_of<cryptor_md5_ctx, core::Md5State>(ctx), data, len);
}
void cryptor_hmac_md5_final(cryptor_md5_ctx* ctx, const uint8_t* key, int32_t key_len,
                            uint8_t out[16]) {
  core::hmac_md5_final(state_of<cryptor_md5_ctx, core::Md5State>(ctx), key, key_len, out);
}
void cryptor_hmac_md5(const uint8_t* data, int32_t len, const uint8_t* key, int32_t key_len,
                      uint8_t out[16]) {
  core::hmac_md5(data, len, key, key_len, out);
}

void cryptor_hmac_sha1_init(cryptor_sha1_ctx* ctx, const uint8_t* key, int32_t key_len) {
  core::hmac_sha1_init(state_of<cryptor_sha1_ctx, core::Sha1State>(ctx), key, key_len);
}
void cryptor_hmac_sha1_update(cryptor_sha1_ctx* ctx, const uint8_t* data, int32_t len) {
  core::hmac_sha1_update(state_of<cryptor_sha1_ctx, core::Sha1State>(ctx), data, len);
}
void cryptor_hmac_sha1_final(cryptor_sha1_ctx* ctx, const uint8_t* key, int32_t key_len,
                             uint8_t out[20]) {
  core::hmac_sha1_final(state_of<cryptor_sha1_ctx, core::Sha1State>(ctx), key, key_len, out);
}
void cryptor_hmac_sha1(const uint8_t* data, int32_t len, const uint8_t* key, int32_t key_len,
                       uint8_t out[20]) {
  core::hmac_sha1(data, len, key, key_len, out);
}

void cryptor_hmac_sha256_init(cryptor_sha256_ctx* ctx, const uint8_t* key, int32_t key_len) {
  core::hmac_sha256_init(state_of<cryptor_sha256_ctx, core::Sha256State>(ctx), key, key_len);
}
void cryptor_hmac_sha256_update(cryptor_sha256_ctx* ctx, const uint8_t* data, int32_t len) {
  core::hmac_sha256_update(state_of<cryptor_sha256_ctx, core::Sha256State>(ctx), data, len);
}
void cryptor_hmac_sha256_final(cryptor_sha256_ctx* ctx, const uint8_t* key, int32_t key_len,
                               uint8_t out[32]) {
  core::hmac_sha256_final(state_of<cryptor_sha256_ctx, core::Sha256State>(ctx), key, key_len, out);
}
void cryptor_hmac_sha256(const uint8_t* data, int32_t len, const uint8_t* key, int32_t key_len,
                         uint8_t out[32]) {
  core::hmac_sha256(data, len, key, key_len, out);
}

uint32_t cryptor_crc32(const uint8_t* data, int32_t len) {
  return core::crc32_compute(data, len, &CRC_TABLE);
}

uint32_t cryptor_crc32_update(uint32_t crc, const uint8_t* data, int32_t len) {
  return core::crc32_update(crc, data, len, &CRC_TABLE);
}

}  // extern "C"
