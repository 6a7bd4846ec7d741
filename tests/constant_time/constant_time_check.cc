// The constant-time check: runs the library's key and plaintext paths under
// valgrind's memcheck with the secret bytes (keys, plaintexts, the blocks
// of TEA) marked undefined, the technique of Adam Langley's ctgrind. Memcheck
// then reports every conditional branch and every memory address that
// depends on them, which is what a timing attack reads. The library lets
// only the values it passes to declassify (base/declassify.h) through.
//
// Each case runs twice: once on defined bytes for the expected output, once
// on the same bytes marked secret. The outputs are declassified before they
// are compared, so the comparison is not an error, and a case that computed
// something else fails too.
//
// Usage: constant_time_check            every case; exit 0 when valgrind finds
//                                       nothing (run under valgrind with
//                                       --error-exitcode, which decides)
//        constant_time_check --canary   code of its own that branches on a
//                                       secret byte and indexes a table with
//                                       one, which valgrind must report
// It refuses to run outside valgrind, where it would check nothing.
#include <valgrind/memcheck.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "cryptor/cryptor.h"
#include "cryptor/cryptor_batch.h"
#include "digest/cpu_features.h"
#include "digest/hmac.h"
#include "tea/tea.h"
#include "tea/tea_framed.h"

using namespace cryptor;  // the library's C++ API

namespace {

using Bytes = std::vector<std::uint8_t>;

void mark_secret(void* p, std::size_t n) {
  if (n != 0) static_cast<void>(VALGRIND_MAKE_MEM_UNDEFINED(p, n));
}
void mark_public(void* p, std::size_t n) {
  if (n != 0) static_cast<void>(VALGRIND_MAKE_MEM_DEFINED(p, n));
}

std::mt19937 rng(20270102);  // fixed: each run checks the same bytes

Bytes random_bytes(std::size_t n) {
  Bytes b(n);
  for (auto& x : b)
    x = static_cast<std::uint8_t>(rng());
  return b;
}

int failures = 0;

// check runs one case: f(secret) computes into the bytes it returns, reading
// its inputs from the buffers that mark makes secret when secret is true.
template <class F>
void check(const std::string& name, F f) {
  std::fprintf(stderr, "case %s\n", name.c_str());
  const Bytes expected = f(false);
  Bytes got = f(true);
  mark_public(got.data(), got.size());
  if (got != expected) {
    std::fprintf(stderr, "  wrong output under the secret marking\n");
    ++failures;
  }
}

constexpr std::int32_t len_of(const Bytes& b) { return static_cast<std::int32_t>(b.size()); }

Bytes result_bytes(std::int32_t r, const Bytes& out) {
  Bytes b(out);
  for (int i = 0; i < 4; ++i)
    b.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(r) >> (8 * i)));
  return b;
}

void check_derive_key() {
  for (const std::size_t key_len : {1u, 16u, 17u, 64u, 100u}) {
    const Bytes key = random_bytes(key_len);
    check("derive_key, key of " + std::to_string(key_len), [&](bool secret) {
      Bytes k = key;
      if (secret) mark_secret(k.data(), k.size());
      CryptKey out;
      derive_key(k.data(), len_of(k), &out);
      return Bytes(out.bytes, out.bytes + 16);
    });
  }
}

struct CipherCase {
  std::size_t plain_len, key_len;
};
constexpr CipherCase CIPHER_CASES[] = {{0, 5},  {1, 16},  {4, 21},    {5, 3},
                                       {8, 17}, {63, 16}, {200, 100}, {1000, 8}};

struct Decrypt {
  const char* name;
  std::int32_t (*fn)(const std::uint8_t*, std::int32_t, const std::uint8_t*, std::int32_t,
                     std::uint8_t*, std::int32_t);
};

void check_cryptor() {
  for (const auto& c : CIPHER_CASES) {
    const Bytes plain = random_bytes(c.plain_len);
    const Bytes key = random_bytes(c.key_len);
    const std::string sizes =
        std::to_string(c.plain_len) + " bytes, key of " + std::to_string(c.key_len);
    const std::int32_t cap = len_of(plain) + 8;
    check("cryptor_encrypt, " + sizes, [&](bool secret) {
      Bytes p = plain, k = key, out(static_cast<std::size_t>(cap));
      if (secret) {
        mark_secret(p.data(), p.size());
        mark_secret(k.data(), k.size());
      }
      const std::int32_t r =
          cryptor_encrypt(p.data(), len_of(p), k.data(), len_of(k), out.data(), cap);
      return result_bytes(r, out);
    });

    Bytes cipher(static_cast<std::size_t>(cap));
    const std::int32_t n =
        cryptor_encrypt(plain.data(), len_of(plain), key.data(), len_of(key), cipher.data(), cap);
    cipher.resize(static_cast<std::size_t>(n));
    // The ciphertext is public; the key, and so the plaintext it gives, is
    // not. A wrong key takes the refusing side of the checks.
    Bytes wrong = key;
    wrong[0] ^= 1;
    const Bytes* const keys[] = {&key, &wrong};
    constexpr Decrypt DECRYPTS[] = {{"cryptor_decrypt", cryptor_decrypt},
                                    {"cryptor_decrypt_strict", cryptor_decrypt_strict}};
    for (const Decrypt& d : DECRYPTS) {
      for (const Bytes* k_used : keys) {
        const char* which = k_used == &key ? ", right key" : ", wrong key";
        check(std::string(d.name) + ", " + sizes + which, [&](bool secret) {
          Bytes k = *k_used, out(cipher.size());
          if (secret) mark_secret(k.data(), k.size());
          const std::int32_t r =
              d.fn(cipher.data(), len_of(cipher), k.data(), len_of(k), out.data(), len_of(out));
          return result_bytes(r, out);
        });
      }
    }
  }
}

// The batch calls on the one-message code and on each vector path the CPU
// has (under valgrind, AVX2 at most): 40 messages of 40 bytes (a group of
// 32 run as they come, and the rest queued) and 17 of 9 (the lanes), one of
// 200 and one of 3 (the one-message code), and a batch of the first two
// alone (side by side), under a key each, some hashed; the plaintexts and keys secret. The decrypts
// get one key in four wrong, so both sides of the frame checks run.
void check_batch() {
  std::vector<Bytes> plains, keys;
  for (std::size_t i = 0; i < 59; ++i) {
    plains.push_back(random_bytes(i < 40 ? 40 : i < 57 ? 9 : i == 57 ? 200 : 3));
    keys.push_back(random_bytes(i % 3 == 0 ? 21 : 16));
  }
  const std::size_t stride = 256;
  const CryptKey default_key{};
  std::vector<std::uint32_t> paths = {0};
  for (std::uint32_t bit : {CPU_AVX2, CPU_AVX512F, CPU_NEON})
    if ((cpu_features() & bit) != 0) paths.push_back(bit);
  // Runs op over ins under ks (copies, marked secret as asked) and returns
  // the results and the area.
  auto run = [&](BatchOp op, const std::vector<Bytes>& ins, const std::vector<Bytes>& ks,
                 bool secret_in, bool secret, std::uint32_t cpu) {
    std::vector<Bytes> m = ins, k = ks;
    std::vector<BatchBuf> mv, kv;
    for (std::size_t i = 0; i < m.size(); ++i) {
      if (secret && secret_in) mark_secret(m[i].data(), m[i].size());
      if (secret) mark_secret(k[i].data(), k[i].size());
      mv.push_back({m[i].data(), m[i].size()});
      kv.push_back({k[i].data(), k[i].size()});
    }
    Bytes area(m.size() * stride);
    std::vector<std::ptrdiff_t> results(m.size());
    const BatchArgs args{mv.data(),   mv.size(),   kv.data(), kv.size(),
                         area.data(), area.size(), stride,    results.data()};
    const std::ptrdiff_t refused = cryptor_batch_on(op, args, default_key, cpu);
    Bytes out = area;
    for (std::ptrdiff_t r : results)
      out = result_bytes(static_cast<std::int32_t>(r), out);
    return result_bytes(static_cast<std::int32_t>(refused), out);
  };
  std::vector<Bytes> ciphers, wrong = keys;
  for (std::size_t i = 0; i < plains.size(); ++i) {
    Bytes c(plains[i].size() + 8);
    c.resize(static_cast<std::size_t>(cryptor_encrypt(plains[i].data(), len_of(plains[i]),
                                                      keys[i].data(), len_of(keys[i]), c.data(),
                                                      len_of(c))));
    ciphers.push_back(c);
    if (i % 4 == 1) wrong[i][0] ^= 1;
  }
  for (std::uint32_t cpu : paths) {
    const std::string on = ", cpu bits " + std::to_string(cpu);
    check("batch encrypt" + on,
          [&](bool secret) { return run(BatchOp::encrypt, plains, keys, true, secret, cpu); });
    check("batch decrypt, strict" + on, [&](bool secret) {
      return run(BatchOp::decrypt_strict, ciphers, wrong, false, secret, cpu);
    });
    check("batch decrypt, lenient" + on, [&](bool secret) {
      return run(BatchOp::decrypt_lenient, ciphers, wrong, false, secret, cpu);
    });
  }
  // Two messages of one length, side by side; the second under a wrong key.
  auto two = [](const std::vector<Bytes>& v) {
    return std::vector<Bytes>(v.begin(), v.begin() + 2);
  };
  check("batch of two encrypt", [&](bool secret) {
    return run(BatchOp::encrypt, two(plains), two(keys), true, secret, 0);
  });
  for (BatchOp op : {BatchOp::decrypt_strict, BatchOp::decrypt_lenient}) {
    check(op == BatchOp::decrypt_strict ? "batch of two decrypt, strict"
                                        : "batch of two decrypt, lenient",
          [&](bool secret) { return run(op, two(ciphers), two(wrong), false, secret, 0); });
  }
}

// The HMAC of each hash, one-shot and streamed in pieces, with keys around
// the 64-byte block and messages around the last block's length field.
template <class State, std::size_t OUT>
void check_hmac(const char* hash,
                void (*one_shot)(const std::uint8_t*, std::int32_t, const std::uint8_t*,
                                 std::int32_t, std::uint8_t*),
                void (*init)(State*, const std::uint8_t*, std::int32_t),
                void (*update)(State*, const std::uint8_t*, std::int32_t),
                void (*finish)(State*, const std::uint8_t*, std::int32_t, std::uint8_t*)) {
  constexpr std::size_t KEY_LENS[] = {3, 64, 65, 200};
  constexpr std::size_t MSG_LENS[] = {0, 1, 55, 56, 64, 300};
  for (std::size_t i = 0; i < std::size(KEY_LENS); ++i) {
    const Bytes key = random_bytes(KEY_LENS[i]);
    for (std::size_t j = 0; j < std::size(MSG_LENS); ++j) {
      const Bytes msg = random_bytes(MSG_LENS[j]);
      const std::string sizes =
          std::to_string(msg.size()) + " bytes, key of " + std::to_string(key.size());
      check(std::string("hmac_") + hash + ", " + sizes, [&](bool secret) {
        Bytes k = key, m = msg, out(OUT);
        if (secret) {
          mark_secret(k.data(), k.size());
          mark_secret(m.data(), m.size());
        }
        one_shot(m.data(), len_of(m), k.data(), len_of(k), out.data());
        return out;
      });
    }
    const Bytes msg = random_bytes(300);
    check(std::string("hmac_") + hash + " streamed, key of " + std::to_string(key.size()),
          [&](bool secret) {
            Bytes k = key, m = msg, out(OUT);
            if (secret) {
              mark_secret(k.data(), k.size());
              mark_secret(m.data(), m.size());
            }
            State s;
            init(&s, k.data(), len_of(k));
            for (std::size_t at = 0, piece = 1; at < m.size(); at += piece, piece += 7)
              update(&s, m.data() + at, static_cast<std::int32_t>(std::min(piece, m.size() - at)));
            finish(&s, k.data(), len_of(k), out.data());
            return out;
          });
  }
}

void check_tea() {
  for (const std::size_t key_len : {5u, 16u, 20u}) {
    const Bytes key = random_bytes(key_len);
    const Bytes block = random_bytes(8);
    const std::string sizes = "key of " + std::to_string(key_len);
    check("tea_encrypt_block and tea_decrypt_block, " + sizes, [&](bool secret) {
      Bytes k = key, b = block, out(16);
      if (secret) {
        mark_secret(k.data(), k.size());
        mark_secret(b.data(), b.size());
      }
      TeaKey tk;
      tea_load_key(k.data(), len_of(k), &tk);
      tea_encrypt_block(b.data(), &tk, out.data());
      tea_decrypt_block(b.data(), &tk, out.data() + 8);
      return out;
    });
  }
  for (const std::size_t plain_len : {0u, 1u, 6u, 7u, 8u, 100u}) {
    const Bytes plain = random_bytes(plain_len);
    const Bytes key = random_bytes(16);
    const std::string sizes = std::to_string(plain_len) + " bytes";
    const auto framed = static_cast<std::size_t>(tea_framed_size(len_of(plain)));
    // The fill is seeded with the plaintext's address: one buffer, never
    // empty, serves both runs.
    Bytes p(plain_len + 1);
    check("tea_framed_encrypt, " + sizes, [&](bool secret) {
      Bytes k = key, out(framed);
      std::memcpy(p.data(), plain.data(), plain.size());
      if (secret) {
        mark_secret(k.data(), k.size());
        mark_secret(p.data(), p.size());
      }
      const std::int32_t r =
          tea_framed_encrypt(p.data(), len_of(plain), k.data(), len_of(k), out.data());
      mark_public(p.data(), p.size());
      return result_bytes(r, out);
    });
    Bytes cipher(framed);
    static_cast<void>(
        tea_framed_encrypt(plain.data(), len_of(plain), key.data(), len_of(key), cipher.data()));
    Bytes wrong = key;
    wrong[15] ^= 0x80;
    const Bytes* const keys[] = {&key, &wrong};
    for (const Bytes* k_used : keys) {
      const char* which = k_used == &key ? ", right key" : ", wrong key";
      check("tea_framed_decrypt, " + sizes + which, [&](bool secret) {
        Bytes k = *k_used, out(cipher.size());
        if (secret) mark_secret(k.data(), k.size());
        const std::int32_t r = tea_framed_decrypt(cipher.data(), len_of(cipher), k.data(),
                                                  len_of(k), out.data(), len_of(out));
        return result_bytes(r, out);
      });
    }
  }
}

// Code that is not constant time, for valgrind to catch: a branch on a key
// bit (to a call, which no compiler turns into a select) and a table read
// at a key byte (whose value is kept, or valgrind drops the read unchecked).
[[gnu::noinline]] void tick(volatile int* counter) { *counter = *counter + 1; }

int run_canary() {
  std::uint8_t key[2] = {0x5a, 0xa5};
  mark_secret(key, sizeof key);
  volatile int counter = 0;
  if ((key[0] & 1) != 0) tick(&counter);
  static volatile std::uint8_t table[256];
  counter = table[key[1]];
  return 0;
}

std::string feature_names(std::uint32_t bits) {
  std::string s;
  constexpr struct {
    std::uint32_t bit;
    const char* name;
  } NAMES[] = {{CPU_SHA1, "sha1"},   {CPU_SHA2, "sha2"},       {CPU_CRC32, "crc32"},
               {CPU_PMULL, "pmull"}, {CPU_PCLMUL, "pclmul"},   {CPU_VPCLMUL, "vpclmul"},
               {CPU_AVX2, "avx2"},   {CPU_AVX512F, "avx512f"}, {CPU_NEON, "neon"}};
  for (const auto& n : NAMES)
    if ((bits & n.bit) != 0) s += std::string(" ") + n.name;
  return s.empty() ? " none" : s;
}

}  // namespace

int main(int argc, char** argv) {
  if (RUNNING_ON_VALGRIND == 0) {
    std::fprintf(stderr, "constant_time_check checks nothing outside valgrind\n");
    return 2;
  }
  if (argc == 2 && std::strcmp(argv[1], "--canary") == 0) return run_canary();
  if (argc != 1) {
    std::fprintf(stderr, "usage: constant_time_check [--canary]\n");
    return 2;
  }
  std::fprintf(stderr, "extensions in use:%s\n", feature_names(cpu_features()).c_str());
  check_derive_key();
  check_cryptor();
  check_batch();
  check_hmac<Md5State, 16>("md5", hmac_md5, hmac_md5_init, hmac_md5_update, hmac_md5_final);
  check_hmac<Sha1State, 20>("sha1", hmac_sha1, hmac_sha1_init, hmac_sha1_update, hmac_sha1_final);
  check_hmac<Sha256State, 32>("sha256", hmac_sha256, hmac_sha256_init, hmac_sha256_update,
                              hmac_sha256_final);
  check_tea();
  if (failures != 0) std::fprintf(stderr, "%d cases computed a wrong output\n", failures);
  return failures == 0 ? 0 : 1;
}
