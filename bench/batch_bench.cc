// The batch calls beside the one-message loop over the same batch: for each
// case, BM_Batch<op>/<case> runs the batch through cryptor_batch_on on the
// case's path (the core function behind cryptor_encrypt_batch and the
// decrypts, with their arrays), and BM_Loop<op>/<case> calls
// cryptor_encrypt or cryptor_decrypt of the C API once a message, into the
// same slots. bench/batch_speed.py runs the binary pinned and judges the
// ratios; a case on a path the CPU lacks is skipped.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench.h"
#include "cryptor/cryptor_batch.h"
#include "cryptor/default_key.h"
#include "digest/cpu_features.h"
#include "libcryptor.h"
#include "testutil/rng.h"

namespace {

namespace core = cryptor;

// How make_batch picks the length of message i: fixed gives each one len, spread steps evenly from
// len to len_max, distinct gives len + i, and random draws up to len_max. With distinct, len 16
// and 1000 messages end at 16 + 999 = 1015.
enum class Lengths { fixed, spread, distinct, random };

struct Case {
  const char* name;
  std::uint32_t path;  // the CPU bit the case runs on; 0: the best the CPU has
  std::size_t count;
  Lengths lengths;
  std::size_t len;  // fixed: every message's; spread, distinct: the first
  std::size_t len_max;  // spread: the last
  bool own_keys;  // a 21-byte key per message (hashed), else one 16-byte key
};

constexpr std::uint32_t A512 = core::CPU_AVX512F, A2 = core::CPU_AVX2;
// The rows of the goals (bench/batch_speed.py) and the edges around them.
const Case CASES[] = {
    {"avx512/64x256", A512, 64, Lengths::fixed, 256, 0, false},
    {"avx512/64x512", A512, 64, Lengths::fixed, 512, 0, false},
    {"avx512/64x1024", A512, 64, Lengths::fixed, 1024, 0, false},
    {"avx512/64x1024/own-keys", A512, 64, Lengths::fixed, 1024, 0, true},
    {"avx512/1024x64", A512, 1024, Lengths::fixed, 64, 0, false},
    {"avx512/1024x16", A512, 1024, Lengths::fixed, 16, 0, false},
    {"avx512/64x4096", A512, 64, Lengths::fixed, 4096, 0, false},
    {"avx512/16x256", A512, 16, Lengths::fixed, 256, 0, false},
    {"avx512/16x1024", A512, 16, Lengths::fixed, 1024, 0, false},
    {"avx512/8x1024", A512, 8, Lengths::fixed, 1024, 0, false},
    {"avx512/64x1021", A512, 64, Lengths::fixed, 1021, 0, false},
    {"avx2/64x256", A2, 64, Lengths::fixed, 256, 0, false},
    {"avx2/64x512", A2, 64, Lengths::fixed, 512, 0, false},
    {"avx2/64x1024", A2, 64, Lengths::fixed, 1024, 0, false},
    {"avx2/1024x64", A2, 1024, Lengths::fixed, 64, 0, false},
    {"avx2/1024x16", A2, 1024, Lengths::fixed, 16, 0, false},
    {"avx2/16x256", A2, 16, Lengths::fixed, 256, 0, false},
    {"avx2/16x1024", A2, 16, Lengths::fixed, 1024, 0, false},
    {"best/10000-spread-16-4096", 0, 10000, Lengths::spread, 16, 4096, false},
    {"best/4096-distinct-1-4096", 0, 4096, Lengths::distinct, 1, 0, false},
    {"best/1000-distinct-16-1015", 0, 1000, Lengths::distinct, 16, 0, false},
    {"best/1000-random-0-4096", 0, 1000, Lengths::random, 0, 4096, false},
    {"best/1000-random-0-4096/own-keys", 0, 1000, Lengths::random, 0, 4096, true},
    {"best/1x1024", 0, 1, Lengths::fixed, 1024, 0, false},
    {"best/2x64", 0, 2, Lengths::fixed, 64, 0, false},
    {"best/3x64", 0, 3, Lengths::fixed, 64, 0, false},
    {"best/1024x0", 0, 1024, Lengths::fixed, 0, 0, false},
};

// A batch of a case: its messages (plaintexts, or their ciphertexts to
// decrypt), keys, and the output area.
struct Batch {
  // Owns the message bytes that msgs points into, as key_bytes does for keys. Replacing or
  // resizing an inner vector after the views are built would leave them dangling.
  std::vector<std::vector<std::uint8_t>> data;
  std::vector<std::vector<std::uint8_t>> key_bytes;
  std::vector<cryptor_buf> msgs, keys;
  std::size_t stride = 0;
  std::vector<std::uint8_t> area;
  std::vector<ptrdiff_t> results;
  // Summed over the plaintext lengths, so both directions report throughput in plaintext bytes.
  std::int64_t plain_bytes = 0;
};

// Builds the whole batch outside the timed loop. The seed is fixed, so the batch call and the loop
// over the same case work on identical messages and keys.
Batch make_batch(const Case& c, bool decrypt) {
  testutil::Rng rng(31);
  Batch b;
  std::size_t largest = 0;
  for (std::size_t i = 0; i < c.count; ++i) {
    std::size_t len = c.len;
    // Needs a count of at least 2, or the division is by zero. For 10000 messages from 16 to 4096,
    // i = 0 gives 16, i = 5000 gives 16 + 4080 * 5000 / 9999 = 2056, and i = 9999 gives 4096.
    if (c.lengths == Lengths::spread) len = c.len + (c.len_max - c.len) * i / (c.count - 1);
    if (c.lengths == Lengths::distinct) len = c.len + i;
    if (c.lengths == Lengths::random) len = rng.below(static_cast<std::uint32_t>(c.len_max + 1));
    b.data.push_back(rng.bytes(len));
    b.plain_bytes += static_cast<std::int64_t>(len);
    b.key_bytes.push_back(rng.bytes(c.own_keys ? 21 : 16));
    largest = std::max(largest, len);
  }
  // The largest message rounded up to whole words, plus one trailer word: 1021 becomes 1024 + 4 =
  // 1028. A decrypt keeps this size too, although its output is shorter.
  b.stride = static_cast<std::size_t>(cryptor_batch_stride((largest + 3) / 4 * 4 + 4));
  b.area.assign(c.count * b.stride, 0);
  b.results.assign(c.count, 0);
  // One entry per message even when the key is shared; the entries then all point at key_bytes[0],
  // so keys[i] is valid for each i.
  for (std::size_t i = 0; i < c.count; ++i)
    b.keys.push_back(
        {b.key_bytes[c.own_keys ? i : 0].data(), b.key_bytes[c.own_keys ? i : 0].size()});
  if (decrypt) {
    for (std::size_t i = 0; i < c.count; ++i) {
      // Eight spare bytes cover the worst case of 3 bytes of padding and the 4-byte trailer.
      std::vector<std::uint8_t> cipher(b.data[i].size() + 8);
      const ptrdiff_t n = cryptor_encrypt(b.data[i].data(), b.data[i].size(), b.keys[i].data,
                                          b.keys[i].len, cipher.data(), cipher.size());
      cipher.resize(static_cast<std::size_t>(n));
      // The ciphertext takes the plaintext's place, cut to the length the encryption returned,
      // since decryption is given that exact length.
      b.data[i] = cipher;
    }
  }
  // Done last because the decrypt step above replaces the buffers these views point to.
  for (const auto& d : b.data)
    b.msgs.push_back({d.data(), d.size()});
  // The views stay valid in the caller because moving a vector keeps its heap storage; a copied
  // Batch would still point into the original.
  return b;
}

bool has_path(const Case& c) { return c.path == 0 || (core::cpu_features() & c.path) != 0; }

template <bool Decrypt>
void BM_Batch(benchmark::State& state, const Case* c) {
  // Checked before make_batch, so a skipped case costs no setup, and the return keeps it out of
  // the timed loop.
  if (!has_path(*c)) {
    state.SkipWithError("the CPU lacks this path");
    return;
  }
  Batch b = make_batch(*c, Decrypt);
  // The casts rely on cryptor_buf and BatchBuf having the same layout. A key count of 1 stands for
  // a key shared by the batch. args borrows from b, which must outlive the loop.
  const core::BatchArgs args{reinterpret_cast<const core::BatchBuf*>(b.msgs.data()),
                             b.msgs.size(),
                             reinterpret_cast<const core::BatchBuf*>(b.keys.data()),
                             c->own_keys ? b.keys.size() : 1,
                             b.area.data(),
                             b.area.size(),
                             b.stride,
                             b.results.data()};
  // A named path passes its bit alone, not the CPU's full feature set, so an AVX2 case stays an
  // AVX2 case on a CPU that also has AVX-512.
  const std::uint32_t cpu = c->path == 0 ? core::cpu_features() : c->path;
  const core::BatchOp op = Decrypt ? core::BatchOp::decrypt_strict : core::BatchOp::encrypt;
  for (auto _ : state) {
    benchmark::DoNotOptimize(core::cryptor_batch_on(op, args, core::default_cipher_key, cpu));
    // Makes the compiler treat the output area as read, so the writes of each pass are kept.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * b.plain_bytes);
  state.counters["clock_hz"] = testutil::core_clock_hz();
  state.counters["clock_check_hz"] = testutil::core_clock_check_hz();
}

template <bool Decrypt>
void BM_Loop(benchmark::State& state, const Case* c) {
  if (!has_path(*c)) {
    state.SkipWithError("the CPU lacks this path");
    return;
  }
  Batch b = make_batch(*c, Decrypt);
  // Both functions share one signature, so the choice is made once, outside the timed loop.
  const auto call = Decrypt ? cryptor_decrypt : cryptor_encrypt;
  for (auto _ : state) {
    for (std::size_t i = 0; i < b.msgs.size(); ++i) {
      const cryptor_buf& k = b.keys[c->own_keys ? i : 0];
      // Writes to the slot the batch call would use, i * stride into the area, with the stride as
      // its capacity.
      b.results[i] = call(b.msgs[i].data, b.msgs[i].len, k.data, k.len,
                          b.area.data() + i * b.stride, b.stride);
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * b.plain_bytes);
  state.counters["clock_hz"] = testutil::core_clock_hz();
  state.counters["clock_check_hz"] = testutil::core_clock_check_hz();
}

// Registers four benchmarks per case. Each keeps a pointer to its row and runs after this function
// has returned, which works because CASES has static storage.
int register_cases() {
  for (const Case& c : CASES) {
    const std::string name = c.name;
    benchmark::RegisterBenchmark(("BM_BatchEncrypt/" + name).c_str(), BM_Batch<false>, &c);
    benchmark::RegisterBenchmark(("BM_LoopEncrypt/" + name).c_str(), BM_Loop<false>, &c);
    benchmark::RegisterBenchmark(("BM_BatchDecrypt/" + name).c_str(), BM_Batch<true>, &c);
    benchmark::RegisterBenchmark(("BM_LoopDecrypt/" + name).c_str(), BM_Loop<true>, &c);
  }
  return 0;
}
// Initialising this constant runs the registration before main; the value itself carries nothing.
const int registered = register_cases();

}  // namespace
