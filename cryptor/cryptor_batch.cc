#include "cryptor/cryptor_batch.h"

#include <cstring>

#include "base/wipe.h"
#include "digest/cpu_features.h"
#include "digest/md5.h"

namespace cryptor {

namespace {

bool bad_buffer(const void* p, std::size_t len) { return p == nullptr && len > 0; }

// The cipher keys of a call. A key of up to 16 bytes derives to itself and
// zeros, which costs less than a look-up; the hashed ones are kept here by
// pointer and length, so that each is hashed once, up to BATCH_HASHED_KEYS
// of them. The whole record is wiped when the call ends.
class CallKeys {
 public:
  CallKeys(const BatchArgs& args, const CryptKey& default_key)
      : args_(args), default_key_(default_key) {}
  ~CallKeys() {
    secure_wipe(hashed_, sizeof hashed_);
    secure_wipe(&shared_, sizeof shared_);
  }
  CallKeys(const CallKeys&) = delete;
  CallKeys& operator=(const CallKeys&) = delete;

  // Derives the shared key of a key_count of 1 (checked valid by the
  // caller), once for the call.
  void derive_shared() {
    if (args_.key_count == 1) derive(args_.keys[0], &shared_);
  }

  // Whether message i's key is one: not null with a nonzero length.
  bool valid(std::size_t i) const {
    return args_.key_count <= 1 || !bad_buffer(args_.keys[i].data, args_.keys[i].len);
  }

  // Writes message i's cipher key, whose key is valid(), to *out.
  void key_of(std::size_t i, CryptKey* out) {
    if (args_.key_count == 1) {
      *out = shared_;
    } else {
      derive(args_.key_count == 0 ? BatchBuf{nullptr, 0} : args_.keys[i], out);
    }
  }

 private:
  struct Hashed {
    const std::uint8_t* data;
    std::size_t len;
    CryptKey key;
  };

  void derive(BatchBuf k, CryptKey* out) {
    if (k.data == nullptr) {
      *out = default_key_;
      return;
    }
    if (k.len <= 16) {
      std::memset(out->bytes, 0, sizeof out->bytes);
      if (k.len > 0) std::memcpy(out->bytes, k.data, k.len);
      return;
    }
    for (std::size_t j = 0; j < used_; ++j) {
      if (hashed_[j].data == k.data && hashed_[j].len == k.len) {
        *out = hashed_[j].key;
        return;
      }
    }
    hash(k, out);
    if (used_ < BATCH_HASHED_KEYS) hashed_[used_++] = {k.data, k.len, *out};
  }

  // The key's MD5 digest, the key bytes taken in pieces that a signed
  // 32-bit length holds.
  static void hash(BatchBuf k, CryptKey* out) {
    constexpr std::size_t PIECE = std::size_t{1} << 30;
    Md5State md5;
    md5_init(&md5);
    for (std::size_t at = 0; at < k.len; at += PIECE) {
      const std::size_t n = k.len - at < PIECE ? k.len - at : PIECE;
      md5_update(&md5, k.data + at, static_cast<std::int32_t>(n));
    }
    md5_final(&md5, out->bytes);
    secure_wipe(&md5, sizeof md5);
    secure_wipe_stack<CRYPTOR_KEY_STACK>();
  }

  const BatchArgs& args_;
  const CryptKey& default_key_;
  CryptKey shared_{};
  Hashed hashed_[BATCH_HASHED_KEYS];
  std::size_t used_ = 0;
};

// The refusals of the whole call, in the order the C API states them.
std::ptrdiff_t check_call(const BatchArgs& a) {
  if (bad_buffer(a.msgs, a.count) || bad_buffer(a.results, a.count)) return BATCH_E_ARG;
  if (bad_buffer(a.keys, a.key_count)) return BATCH_E_ARG;
  if (a.key_count > 1 && a.key_count != a.count) return BATCH_E_ARG;
  if (a.key_count == 1 && bad_buffer(a.keys[0].data, a.keys[0].len)) return BATCH_E_ARG;
  if (bad_buffer(a.out, a.out_cap)) return BATCH_E_ARG;
  if (a.stride > 0 && a.count > a.out_cap / a.stride) return BATCH_E_SPACE;
  return 0;
}

// One message through the one-message code, its key derived already.
std::ptrdiff_t one_message(BatchOp op, BatchBuf m, const CryptKey& key, std::uint8_t* slot) {
  const auto len = static_cast<std::int32_t>(m.len);  // checked by the caller
  if (op == BatchOp::encrypt) {
    const std::int32_t framed = ((len + 3) & ~3) + 4;
    return cryptor_encrypt(m.data, len, key.bytes, 16, slot, framed);
  }
  const std::int32_t r = op == BatchOp::decrypt_strict
                             ? cryptor_decrypt_strict(m.data, len, key.bytes, 16, slot, len)
                             : cryptor_decrypt(m.data, len, key.bytes, 16, slot, len);
  if (r < 0) {
    secure_wipe(slot, m.len);
    return BATCH_E_FRAME;
  }
  std::memset(slot + r, 0, m.len - static_cast<std::size_t>(r));
  return r;
}

// The refusals of one message whose key is valid, in the order the
// one-message calls test them: BATCH_E_ARG, BATCH_E_LENGTH and
// BATCH_E_SPACE; 0 when it is taken.
std::ptrdiff_t check_message(BatchOp op, BatchBuf m, std::size_t stride) {
  if (bad_buffer(m.data, m.len)) return BATCH_E_ARG;
  if (op == BatchOp::encrypt) {
    if (m.len > BATCH_PLAINTEXT_MAX) return BATCH_E_ARG;
    return (m.len + 3) / 4 * 4 + 4 > stride ? BATCH_E_SPACE : 0;
  }
  if (m.len == 0 || m.len % 4 != 0 || m.len > BATCH_CIPHERTEXT_MAX) return BATCH_E_LENGTH;
  return m.len > stride ? BATCH_E_SPACE : 0;
}

}  // namespace

std::ptrdiff_t batch_stride(std::size_t largest) {
  if (largest > BATCH_CIPHERTEXT_MAX) return BATCH_E_ARG;
  if (largest == 0) return 4;
  std::size_t s = (largest + 63) / 64 * 64;
  if (s % 4096 == 0) s += 64;
  return static_cast<std::ptrdiff_t>(s);
}

std::ptrdiff_t cryptor_batch_on(BatchOp op, const BatchArgs& args, const CryptKey& default_key,
                                std::uint32_t /*cpu*/) {
  if (args.count == 0) return 0;
  if (const std::ptrdiff_t refused = check_call(args); refused < 0) return refused;
  CallKeys keys(args, default_key);
  keys.derive_shared();
  std::ptrdiff_t refused = 0;
  CryptKey k;
  for (std::size_t i = 0; i < args.count; ++i) {
    const BatchBuf m = args.msgs[i];
    std::ptrdiff_t r = keys.valid(i) ? check_message(op, m, args.stride) : BATCH_E_ARG;
    if (r == 0) {
      keys.key_of(i, &k);
      r = one_message(op, m, k, args.out + i * args.stride);
    }
    args.results[i] = r;
    refused += r < 0 ? 1 : 0;
  }
  secure_wipe(&k, sizeof k);
  return refused;
}

std::ptrdiff_t cryptor_batch(BatchOp op, const BatchArgs& args, const CryptKey& default_key) {
  return cryptor_batch_on(op, args, default_key, cpu_features());
}

}  // namespace cryptor
