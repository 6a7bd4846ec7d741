// The C API of include/libcryptor.h over the C++ core: each function checks
// its arguments against the header's contract, converts them, calls the core
// and maps the result. The contracts are in the header.
#include "libcryptor.h"

#include <sys/random.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/wipe.h"
#include "cryptor/cryptor.h"
#include "cryptor/cryptor_batch.h"
#include "cryptor/default_key.h"
#include "digest/crc32.h"
#include "digest/hash_ops.h"
#include "tea/tea.h"
#include "tea/tea_framed.h"

namespace {

namespace core = cryptor;

static_assert(CRYPTOR_TEA_BLOCK_LEN == 8 && CRYPTOR_PASSWORD_MAX == 16);
static_assert(CRYPTOR_CIPHERTEXT_MAX == CRYPTOR_PLAINTEXT_MAX + 4);
static_assert(CRYPTOR_TEA_CIPHERTEXT_MAX == ((CRYPTOR_TEA_PLAINTEXT_MAX + 17) & ~7));
static_assert(sizeof(core::TeaKey) == sizeof(cryptor_tea_key));
// The batch calls pass their arrays to the core as they are.
static_assert(sizeof(core::BatchBuf) == sizeof(cryptor_buf) &&
              offsetof(core::BatchBuf, data) == offsetof(cryptor_buf, data) &&
              offsetof(core::BatchBuf, len) == offsetof(cryptor_buf, len));
static_assert(core::BATCH_E_ARG == CRYPTOR_E_ARG && core::BATCH_E_SPACE == CRYPTOR_E_SPACE &&
              core::BATCH_E_LENGTH == CRYPTOR_E_LENGTH && core::BATCH_E_FRAME == CRYPTOR_E_FRAME);
static_assert(core::BATCH_HASHED_KEYS == CRYPTOR_BATCH_HASHED_KEYS);

// The C contexts are storage for the core's records, which must fit them.
template <class State, class Ctx>
State* state_of(Ctx* ctx) {
  static_assert(sizeof(State) <= sizeof(Ctx));
  static_assert(alignof(State) <= alignof(Ctx));
  static_assert(alignof(Ctx) >= 8);
  return reinterpret_cast<State*>(ctx);
}

// An HMAC context: the inner hash, with the key block under the inner pad
// absorbed, and the outer one under the outer pad.
template <class Hash>
struct MacPair {
  typename Hash::State inner;
  typename Hash::State outer;
};

// The core takes signed 32-bit lengths; longer inputs go in pieces of this
// many bytes, a whole number of blocks, so no piece leaves bytes pending.
constexpr std::size_t PIECE = std::size_t{1} << 30;

template <class Hash>
void update_in_pieces(typename Hash::State* s, const std::uint8_t* data, std::size_t len) {
  while (len > 0) {
    const std::size_t n = len < PIECE ? len : PIECE;
    Hash::update(s, data, static_cast<std::int32_t>(n));
    data += n;
    len -= n;
  }
}

// A key of more than limit bytes, which the core could not take whole, is
// replaced by its digest where the format does so itself: the cipher key of
// a key over 16 bytes is its MD5 digest, and HMAC's key block that of a key
// over 64 bytes is the key's digest. The replaced key is the same key to the
// format; it lives here until the call wipes it.
struct CoreKey {
  const std::uint8_t* bytes;
  std::int32_t len;
  std::uint8_t digest[32];
};

// Writes the digest of the key_len key bytes. Out of line, one call below
// core_key, so that the hash's frames, and the words of the digest they
// leave, lie wholly below the frame that core_key's stack wipe then takes:
// the wipe clears what is under its own frame, not that frame's slots
// (its saved registers, and AddressSanitizer's guard zones), which would
// otherwise lie where the hash's first frame was.
template <class Hash>
[[gnu::noinline]] void hash_key(const std::uint8_t* key, std::size_t key_len,
                                std::uint8_t* digest) {
  typename Hash::State s;
  Hash::init(&s);
  update_in_pieces<Hash>(&s, key, key_len);
  Hash::final(&s, digest);
  core::secure_wipe(&s, sizeof s);
}

template <class Hash>
bool core_key(const std::uint8_t* key, std::size_t key_len, std::size_t limit, CoreKey* out) {
  out->bytes = key;
  out->len = static_cast<std::int32_t>(key_len);
  if (key == nullptr && key_len > 0) return false;
  if (key_len > limit) {
    hash_key<Hash>(key, key_len, out->digest);
    core::secure_wipe_stack<core::CRYPTOR_KEY_STACK>();
    out->bytes = out->digest;
    out->len = Hash::OUT;
  }
  return true;
}

// The cipher key for the cryptor format, derived into key (so that the key
// bytes may overlap the output: they are read before anything is written);
// a null key is the default key, whose cipher key is derived already.
void cipher_key(const std::uint8_t* key, std::size_t key_len, core::CryptKey* out) {
  if (key == nullptr) {
    *out = core::default_cipher_key;
    return;
  }
  // derive_key's rule, for any size_t length: a key over 16 bytes is its
  // MD5 digest, a shorter one padded with zeros.
  if (key_len > 16) {
    hash_key<core::Md5Ops>(key, key_len, out->bytes);
    core::secure_wipe_stack<core::CRYPTOR_KEY_STACK>();
    return;
  }
  std::memset(out->bytes, 0, sizeof out->bytes);
  if (key_len > 0) std::memcpy(out->bytes, key, key_len);
}

bool bad_buffer(const void* p, std::size_t len) { return p == nullptr && len > 0; }

std::int32_t cap32(std::size_t cap) {
  return cap > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(cap);
}

using CoreDecrypt = std::int32_t (*)(const std::uint8_t*, std::int32_t, const std::uint8_t*,
                                     std::int32_t, std::uint8_t*, std::int32_t);

// Both decrypts: the refusals the core does not tell apart are sorted out
// first, so the core's CRYPTOR_E_DECRYPT means only a frame that does not
// check; the bytes after the plaintext are zeroed, and a refused frame's too.
ptrdiff_t decrypt_with(CoreDecrypt decrypt, const std::uint8_t* in, std::size_t in_len,
                       const std::uint8_t* key, std::size_t key_len, std::uint8_t* out,
                       std::size_t out_cap) {
  if (bad_buffer(in, in_len) || bad_buffer(key, key_len) || bad_buffer(out, out_cap))
    return CRYPTOR_E_ARG;
  if (in_len == 0 || in_len % 4 != 0 || in_len > CRYPTOR_CIPHERTEXT_MAX) return CRYPTOR_E_LENGTH;
  if (out_cap < in_len) return CRYPTOR_E_SPACE;
  core::CryptKey k;
  cipher_key(key, key_len, &k);
  const auto len = static_cast<std::int32_t>(in_len);
  const std::int32_t r = decrypt(in, len, k.bytes, 16, out, len);
  core::secure_wipe(&k, sizeof k);
  if (r < 0) {
    core::secure_wipe(out, in_len);
    return CRYPTOR_E_FRAME;
  }
  std::memset(out + r, 0, in_len - static_cast<std::size_t>(r));
  return r;
}

ptrdiff_t batch(core::BatchOp op, const cryptor_buf* msgs, size_t count, const cryptor_buf* keys,
                size_t key_count, uint8_t* out, size_t out_cap, size_t stride, ptrdiff_t* results) {
  const core::BatchArgs args{reinterpret_cast<const core::BatchBuf*>(msgs),
                             count,
                             reinterpret_cast<const core::BatchBuf*>(keys),
                             key_count,
                             out,
                             out_cap,
                             stride,
                             results};
  return core::cryptor_batch(op, args, core::default_cipher_key);
}

// Fills draws from the system's random source.
bool random_bytes(std::uint8_t* draws, std::size_t n) {
  while (n > 0) {
    const ssize_t got = getrandom(draws, n, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    draws += got;
    n -= static_cast<std::size_t>(got);
  }
  return true;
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

// The digests, over any size_t length.
template <class Hash, class Ctx>
int hash_update(Ctx* ctx, const std::uint8_t* data, std::size_t len) {
  if (ctx == nullptr || bad_buffer(data, len)) return CRYPTOR_E_ARG;
  update_in_pieces<Hash>(state_of<typename Hash::State>(ctx), data, len);
  return 0;
}

template <class Hash, class Ctx>
void hash_final(Ctx* ctx, std::uint8_t* out) {
  Hash::final(state_of<typename Hash::State>(ctx), out);
  core::secure_wipe(ctx, sizeof *ctx);
}

template <class Hash>
int hash_once(const std::uint8_t* data, std::size_t len, std::uint8_t* out) {
  if (out == nullptr || bad_buffer(data, len)) return CRYPTOR_E_ARG;
  typename Hash::State s;
  Hash::init(&s);
  update_in_pieces<Hash>(&s, data, len);
  Hash::final(&s, out);
  core::secure_wipe(&s, sizeof s);
  return 0;
}

// HMAC over the pair of contexts; the key is read at init only.
template <class Hash>
void start_pads(MacPair<Hash>* m, const std::uint8_t* key, std::int32_t key_len);
template <>
void start_pads<core::Md5Ops>(MacPair<core::Md5Ops>* m, const std::uint8_t* key,
                              std::int32_t key_len) {
  core::hmac_md5_start_pads(&m->inner, &m->outer, key, key_len);
}
template <>
void start_pads<core::Sha1Ops>(MacPair<core::Sha1Ops>* m, const std::uint8_t* key,
                               std::int32_t key_len) {
  core::hmac_sha1_start_pads(&m->inner, &m->outer, key, key_len);
}
template <>
void start_pads<core::Sha256Ops>(MacPair<core::Sha256Ops>* m, const std::uint8_t* key,
                                 std::int32_t key_len) {
  core::hmac_sha256_start_pads(&m->inner, &m->outer, key, key_len);
}

template <class Hash>
void finish_pads(MacPair<Hash>* m, std::uint8_t* out);
template <>
void finish_pads<core::Md5Ops>(MacPair<core::Md5Ops>* m, std::uint8_t* out) {
  core::hmac_md5_finish_pads(&m->inner, &m->outer, out);
}
template <>
void finish_pads<core::Sha1Ops>(MacPair<core::Sha1Ops>* m, std::uint8_t* out) {
  core::hmac_sha1_finish_pads(&m->inner, &m->outer, out);
}
template <>
void finish_pads<core::Sha256Ops>(MacPair<core::Sha256Ops>* m, std::uint8_t* out) {
  core::hmac_sha256_finish_pads(&m->inner, &m->outer, out);
}

template <class Hash>
int mac_init(MacPair<Hash>* m, const std::uint8_t* key, std::size_t key_len) {
  CoreKey k;
  if (m == nullptr || !core_key<Hash>(key, key_len, 64, &k)) return CRYPTOR_E_ARG;
  start_pads<Hash>(m, k.bytes, k.len);
  core::secure_wipe(&k, sizeof k);
  return 0;
}

template <class Hash>
int mac_update(MacPair<Hash>* m, const std::uint8_t* data, std::size_t len) {
  if (m == nullptr || bad_buffer(data, len)) return CRYPTOR_E_ARG;
  update_in_pieces<Hash>(&m->inner, data, len);
  return 0;
}

template <class Hash>
void mac_final(MacPair<Hash>* m, std::uint8_t* out) {
  finish_pads<Hash>(m, out);
  core::secure_wipe(m, sizeof *m);
}

template <class Hash>
int mac_once(const std::uint8_t* data, std::size_t len, const std::uint8_t* key,
             std::size_t key_len, std::uint8_t* out) {
  if (out == nullptr || bad_buffer(data, len) || bad_buffer(key, key_len)) return CRYPTOR_E_ARG;
  MacPair<Hash> m;
  mac_init<Hash>(&m, key, key_len);
  update_in_pieces<Hash>(&m.inner, data, len);
  mac_final<Hash>(&m, out);
  return 0;
}

template <class Hash, class Ctx>
MacPair<Hash>* pair_of(Ctx* ctx) {
  return state_of<MacPair<Hash>>(ctx);
}

// The public final wipes the whole context, the bytes the pair leaves
// unused included.
template <class Hash, class Ctx>
void ctx_final(Ctx* ctx, std::uint8_t* out) {
  mac_final(pair_of<Hash>(ctx), out);
  core::secure_wipe(ctx, sizeof *ctx);
}

}  // namespace

extern "C" {

const char* cryptor_version(void) { return CRYPTOR_VERSION; }

const char* cryptor_strerror(int code) {
  switch (code) {
    case CRYPTOR_E_ARG:
      return "argument out of range";
    case CRYPTOR_E_SPACE:
      return "output buffer too small";
    case CRYPTOR_E_LENGTH:
      return "no ciphertext has this length";
    case CRYPTOR_E_FRAME:
      return "the frame does not check: a wrong key or damaged data";
    case CRYPTOR_E_TAIL:
      return "the TEA frame's zero tail does not check: a wrong key or damaged data";
    case CRYPTOR_E_RANDOM:
      return "the system's random source failed";
    default:
      return code >= 0 ? "success" : "unknown error";
  }
}

ptrdiff_t cryptor_encrypted_size(size_t n) {
  if (n > CRYPTOR_PLAINTEXT_MAX) return CRYPTOR_E_ARG;
  return static_cast<ptrdiff_t>((n + 3) / 4 * 4 + 4);
}

ptrdiff_t cryptor_encrypt(const uint8_t* in, size_t in_len, const uint8_t* key, size_t key_len,
                          uint8_t* out, size_t out_cap) {
  if (bad_buffer(in, in_len) || bad_buffer(key, key_len) || bad_buffer(out, out_cap))
    return CRYPTOR_E_ARG;
  const ptrdiff_t size = cryptor_encrypted_size(in_len);
  if (size < 0) return size;
  if (out_cap < static_cast<std::size_t>(size)) return CRYPTOR_E_SPACE;
  core::CryptKey k;
  cipher_key(key, key_len, &k);
  const std::int32_t r = core::cryptor_encrypt(in, static_cast<std::int32_t>(in_len), k.bytes, 16,
                                               out, static_cast<std::int32_t>(size));
  core::secure_wipe(&k, sizeof k);
  return r;
}

ptrdiff_t cryptor_decrypt(const uint8_t* in, size_t in_len, const uint8_t* key, size_t key_len,
                          uint8_t* out, size_t out_cap) {
  return decrypt_with(core::cryptor_decrypt_strict, in, in_len, key, key_len, out, out_cap);
}

ptrdiff_t cryptor_decrypt_lenient(const uint8_t* in, size_t in_len, const uint8_t* key,
                                  size_t key_len, uint8_t* out, size_t out_cap) {
  return decrypt_with(core::cryptor_decrypt, in, in_len, key, key_len, out, out_cap);
}

ptrdiff_t cryptor_batch_stride(size_t largest) { return core::batch_stride(largest); }

ptrdiff_t cryptor_encrypt_batch(const cryptor_buf* msgs, size_t count, const cryptor_buf* keys,
                                size_t key_count, uint8_t* out, size_t out_cap, size_t stride,
                                ptrdiff_t* results) {
  return batch(core::BatchOp::encrypt, msgs, count, keys, key_count, out, out_cap, stride, results);
}

ptrdiff_t cryptor_decrypt_batch(const cryptor_buf* msgs, size_t count, const cryptor_buf* keys,
                                size_t key_count, uint8_t* out, size_t out_cap, size_t stride,
                                ptrdiff_t* results) {
  return batch(core::BatchOp::decrypt_strict, msgs, count, keys, key_count, out, out_cap, stride,
               results);
}

ptrdiff_t cryptor_decrypt_batch_lenient(const cryptor_buf* msgs, size_t count,
                                        const cryptor_buf* keys, size_t key_count, uint8_t* out,
                                        size_t out_cap, size_t stride, ptrdiff_t* results) {
  return batch(core::BatchOp::decrypt_lenient, msgs, count, keys, key_count, out, out_cap, stride,
               results);
}

ptrdiff_t cryptor_make_password(const uint8_t* key, size_t key_len, uint8_t out[16]) {
  if (out == nullptr || bad_buffer(key, key_len)) return CRYPTOR_E_ARG;
  std::size_t n = key_len;
  if (key == nullptr) n = static_cast<std::size_t>(core::default_key_len);
  if (n > 16) n = 16;
  core::CryptKey k;
  cipher_key(key, key_len, &k);
  std::memcpy(out, k.bytes, n);
  core::secure_wipe(&k, sizeof k);
  return static_cast<ptrdiff_t>(n);
}

int cryptor_tea_load_key(const uint8_t* key, size_t key_len, cryptor_tea_key* out) {
  if (bad_buffer(key, key_len) || out == nullptr) return CRYPTOR_E_ARG;
  core::tea_load_key(key, key_len > 16 ? 16 : static_cast<std::int32_t>(key_len),
                     reinterpret_cast<core::TeaKey*>(out));
  return 0;
}

void cryptor_tea_encrypt_block(const uint8_t in[8], const cryptor_tea_key* key, uint8_t out[8]) {
  core::tea_encrypt_block(in, reinterpret_cast<const core::TeaKey*>(key), out);
}

void cryptor_tea_decrypt_block(const uint8_t in[8], const cryptor_tea_key* key, uint8_t out[8]) {
  core::tea_decrypt_block(in, reinterpret_cast<const core::TeaKey*>(key), out);
}

ptrdiff_t cryptor_tea_framed_size(size_t n) {
  if (n > CRYPTOR_TEA_PLAINTEXT_MAX) return CRYPTOR_E_ARG;
  return core::tea_framed_size(static_cast<std::int32_t>(n));
}

ptrdiff_t cryptor_tea_framed_encrypt(const uint8_t* in, size_t in_len, const uint8_t* key,
                                     size_t key_len, uint8_t* out, size_t out_cap) {
  if (bad_buffer(in, in_len) || bad_buffer(key, key_len) || bad_buffer(out, out_cap))
    return CRYPTOR_E_ARG;
  const ptrdiff_t size = cryptor_tea_framed_size(in_len);
  if (size < 0) return size;
  if (out_cap < static_cast<std::size_t>(size)) return CRYPTOR_E_SPACE;
  std::uint8_t draws[core::TEA_FRAMED_DRAWS];
  if (!random_bytes(draws, sizeof draws)) return CRYPTOR_E_RANDOM;
  const std::int32_t r = core::tea_framed_encrypt_drawn(
      in, static_cast<std::int32_t>(in_len), key,
      key_len > 16 ? 16 : static_cast<std::int32_t>(key_len), draws, out);
  core::secure_wipe(draws, sizeof draws);
  return r;
}

ptrdiff_t cryptor_tea_framed_decrypt(const uint8_t* in, size_t in_len, const uint8_t* key,
                                     size_t key_len, uint8_t* out, size_t out_cap) {
  if (bad_buffer(in, in_len) || bad_buffer(key, key_len) || bad_buffer(out, out_cap))
    return CRYPTOR_E_ARG;
  if (in_len % 8 != 0 || in_len < 16 || in_len > CRYPTOR_TEA_CIPHERTEXT_MAX)
    return CRYPTOR_E_LENGTH;
  const auto len = static_cast<std::int32_t>(in_len);
  const std::int32_t r = core::tea_framed_decrypt_checked(
      in, len, key, key_len > 16 ? 16 : static_cast<std::int32_t>(key_len), out, cap32(out_cap));
  switch (r) {
    case core::TEA_FRAMED_E_TAIL: {
      // The plaintext's length is not reported; it is at most both of these.
      const std::size_t most = in_len - 10 < out_cap ? in_len - 10 : out_cap;
      core::secure_wipe(out, most);
      return CRYPTOR_E_TAIL;
    }
    case core::TEA_FRAMED_E_HEAD:
      return CRYPTOR_E_FRAME;
    case core::TEA_FRAMED_E_SPACE:
      return CRYPTOR_E_SPACE;
    default:
      return r < 0 ? CRYPTOR_E_LENGTH : r;
  }
}

void cryptor_md5_init(cryptor_md5_ctx* ctx) { core::md5_init(state_of<core::Md5State>(ctx)); }
int cryptor_md5_update(cryptor_md5_ctx* ctx, const uint8_t* data, size_t len) {
  return hash_update<core::Md5Ops>(ctx, data, len);
}
void cryptor_md5_final(cryptor_md5_ctx* ctx, uint8_t out[16]) {
  hash_final<core::Md5Ops>(ctx, out);
}
int cryptor_md5(const uint8_t* data, size_t len, uint8_t out[16]) {
  return hash_once<core::Md5Ops>(data, len, out);
}

void cryptor_sha1_init(cryptor_sha1_ctx* ctx) { core::sha1_init(state_of<core::Sha1State>(ctx)); }
int cryptor_sha1_update(cryptor_sha1_ctx* ctx, const uint8_t* data, size_t len) {
  return hash_update<core::Sha1Ops>(ctx, data, len);
}
void cryptor_sha1_final(cryptor_sha1_ctx* ctx, uint8_t out[20]) {
  hash_final<core::Sha1Ops>(ctx, out);
}
int cryptor_sha1(const uint8_t* data, size_t len, uint8_t out[20]) {
  return hash_once<core::Sha1Ops>(data, len, out);
}

void cryptor_sha256_init(cryptor_sha256_ctx* ctx) {
  core::sha256_init(state_of<core::Sha256State>(ctx));
}
int cryptor_sha256_update(cryptor_sha256_ctx* ctx, const uint8_t* data, size_t len) {
  return hash_update<core::Sha256Ops>(ctx, data, len);
}
void cryptor_sha256_final(cryptor_sha256_ctx* ctx, uint8_t out[32]) {
  hash_final<core::Sha256Ops>(ctx, out);
}
int cryptor_sha256(const uint8_t* data, size_t len, uint8_t out[32]) {
  return hash_once<core::Sha256Ops>(data, len, out);
}

int cryptor_hmac_md5_init(cryptor_hmac_md5_ctx* ctx, const uint8_t* key, size_t key_len) {
  return mac_init(pair_of<core::Md5Ops>(ctx), key, key_len);
}
int cryptor_hmac_md5_update(cryptor_hmac_md5_ctx* ctx, const uint8_t* data, size_t len) {
  return mac_update(pair_of<core::Md5Ops>(ctx), data, len);
}
void cryptor_hmac_md5_final(cryptor_hmac_md5_ctx* ctx, uint8_t out[16]) {
  ctx_final<core::Md5Ops>(ctx, out);
}
int cryptor_hmac_md5(const uint8_t* data, size_t len, const uint8_t* key, size_t key_len,
                     uint8_t out[16]) {
  return mac_once<core::Md5Ops>(data, len, key, key_len, out);
}

int cryptor_hmac_sha1_init(cryptor_hmac_sha1_ctx* ctx, const uint8_t* key, size_t key_len) {
  return mac_init(pair_of<core::Sha1Ops>(ctx), key, key_len);
}
int cryptor_hmac_sha1_update(cryptor_hmac_sha1_ctx* ctx, const uint8_t* data, size_t len) {
  return mac_update(pair_of<core::Sha1Ops>(ctx), data, len);
}
void cryptor_hmac_sha1_final(cryptor_hmac_sha1_ctx* ctx, uint8_t out[20]) {
  ctx_final<core::Sha1Ops>(ctx, out);
}
int cryptor_hmac_sha1(const uint8_t* data, size_t len, const uint8_t* key, size_t key_len,
                      uint8_t out[20]) {
  return mac_once<core::Sha1Ops>(data, len, key, key_len, out);
}

int cryptor_hmac_sha256_init(cryptor_hmac_sha256_ctx* ctx, const uint8_t* key, size_t key_len) {
  return mac_init(pair_of<core::Sha256Ops>(ctx), key, key_len);
}
int cryptor_hmac_sha256_update(cryptor_hmac_sha256_ctx* ctx, const uint8_t* data, size_t len) {
  return mac_update(pair_of<core::Sha256Ops>(ctx), data, len);
}
void cryptor_hmac_sha256_final(cryptor_hmac_sha256_ctx* ctx, uint8_t out[32]) {
  ctx_final<core::Sha256Ops>(ctx, out);
}
int cryptor_hmac_sha256(const uint8_t* data, size_t len, const uint8_t* key, size_t key_len,
                        uint8_t out[32]) {
  return mac_once<core::Sha256Ops>(data, len, key, key_len, out);
}

uint32_t cryptor_crc32(const uint8_t* data, size_t len) {
  return cryptor_crc32_update(0, data, len);
}

uint32_t cryptor_crc32_update(uint32_t crc, const uint8_t* data, size_t len) {
  while (len > 0) {
    const std::size_t n = len < PIECE ? len : PIECE;
    crc = core::crc32_update(crc, data, static_cast<std::int32_t>(n), &CRC_TABLE);
    data += n;
    len -= n;
  }
  return crc;
}

}  // extern "C"
