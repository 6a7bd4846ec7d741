// The batch calls of libcryptor.h: the stride rule, the refusals of a whole
// call, the xxtea-node answers through a batch, and random batches, each
// message compared with what the one-message call gives for it. Every
// vector path that the CPU has runs through cryptor_batch_on, the core
// function behind the calls, so each path is forced in every
// configuration; the C functions themselves take the path cpu_features()
// picks (the .cpu-none run: the one-message code).
#include "libcryptor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cryptor/cryptor_batch.h"
#include "cryptor/default_key.h"
#include "digest/cpu_features.h"
#include "testutil/hex.h"
#include "testutil/rng.h"
#include "testutil/stack_probe.h"

namespace {

using testutil::from_hex;
using testutil::to_hex;
using Bytes = std::vector<std::uint8_t>;
namespace core = cryptor;

constexpr std::uint8_t DIRTY = 0xA5;
constexpr std::size_t CANARY = 16;

enum class Op { encrypt, decrypt, lenient };
constexpr Op OPS[] = {Op::encrypt, Op::decrypt, Op::lenient};

const char* name_of(Op op) {
  return op == Op::encrypt ? "encrypt" : op == Op::decrypt ? "decrypt" : "lenient";
}

core::BatchOp core_op(Op op) {
  return op == Op::encrypt   ? core::BatchOp::encrypt
         : op == Op::decrypt ? core::BatchOp::decrypt_strict
                             : core::BatchOp::decrypt_lenient;
}

// The one-message call of each batch call: the oracle.
ptrdiff_t one(Op op, const cryptor_buf& m, const cryptor_buf& k, std::uint8_t* out,
              std::size_t cap) {
  switch (op) {
    case Op::encrypt:
      return cryptor_encrypt(m.data, m.len, k.data, k.len, out, cap);
    case Op::decrypt:
      return cryptor_decrypt(m.data, m.len, k.data, k.len, out, cap);
    case Op::lenient:
      return cryptor_decrypt_lenient(m.data, m.len, k.data, k.len, out, cap);
  }
  return 0;
}

// The paths to force: the one-message code, and each vector path the CPU
// has, alone.
std::vector<std::uint32_t> paths() {
  std::vector<std::uint32_t> p = {0};
  const std::uint32_t cpu = core::cpu_features();
  for (std::uint32_t bit : {core::CPU_AVX2, core::CPU_AVX512F, core::CPU_NEON})
    if ((cpu & bit) != 0) p.push_back(bit);
  return p;
}

// A batch as the tests build it; a message or key is null when its
// null flag is set, with the length given.
struct Buf {
  Bytes bytes;
  bool null = false;
  std::size_t null_len = 0;
  // Bytes that other entries point to as well (a key shared by pointer),
  // of which the first shared_len count.
  const Bytes* shared = nullptr;
  std::size_t shared_len = 0;
  cryptor_buf view() const {
    if (null) return {nullptr, null_len};
    if (shared != nullptr) return {shared->data(), shared_len};
    // A non-null pointer even for an empty buffer: the empty key, not the
    // default one.
    static const std::uint8_t empty = 0;
    return {bytes.empty() ? &empty : bytes.data(), bytes.size()};
  }
};

struct Batch {
  std::vector<Buf> msgs;
  std::vector<Buf> keys;  // 0, 1 or msgs.size() entries
  std::size_t stride = 0;
  bool in_place = false;
};

struct Outcome {
  ptrdiff_t ret;
  std::vector<ptrdiff_t> results;
  Bytes area;
};

// Runs a batch through cryptor_batch_on on the path cpu (or, with
// through_c, through the C function), into an area of count * stride
// DIRTY bytes and canaries.
Outcome run(Op op, const Batch& b, std::uint32_t cpu, bool through_c = false) {
  const std::size_t count = b.msgs.size();
  Outcome o{0, std::vector<ptrdiff_t>(count, 7777), Bytes(count * b.stride + CANARY, DIRTY)};
  std::vector<cryptor_buf> msgs, keys;
  for (const Buf& m : b.msgs)
    msgs.push_back(m.view());
  for (const Buf& k : b.keys)
    keys.push_back(k.view());
  if (b.in_place) {
    for (std::size_t i = 0; i < count; ++i) {
      if (msgs[i].data == nullptr || msgs[i].len > b.stride) continue;
      std::memcpy(o.area.data() + i * b.stride, msgs[i].data, msgs[i].len);
      msgs[i].data = o.area.data() + i * b.stride;
    }
  }
  const cryptor_buf* kp = keys.empty() ? nullptr : keys.data();
  if (through_c) {
    auto* f = op == Op::encrypt   ? cryptor_encrypt_batch
              : op == Op::decrypt ? cryptor_decrypt_batch
                                  : cryptor_decrypt_batch_lenient;
    o.ret = f(msgs.data(), count, kp, keys.size(), o.area.data(), count * b.stride, b.stride,
              o.results.data());
  } else {
    const core::BatchArgs args{reinterpret_cast<const core::BatchBuf*>(msgs.data()),
                               count,
                               reinterpret_cast<const core::BatchBuf*>(kp),
                               keys.size(),
                               o.area.data(),
                               count * b.stride,
                               b.stride,
                               o.results.data()};
    o.ret = core::cryptor_batch_on(core_op(op), args, core::default_cipher_key, cpu);
  }
  return o;
}

// What the one-message calls give for each message of the batch, in the
// same layout, in place where the batch is.
Outcome expected(Op op, const Batch& b) {
  const std::size_t count = b.msgs.size();
  Outcome o{0, std::vector<ptrdiff_t>(count), Bytes(count * b.stride + CANARY, DIRTY)};
  for (std::size_t i = 0; i < count; ++i) {
    const cryptor_buf k = b.keys.empty()       ? cryptor_buf{nullptr, 0}
                          : b.keys.size() == 1 ? b.keys[0].view()
                                               : b.keys[i].view();
    cryptor_buf m = b.msgs[i].view();
    std::uint8_t* slot = o.area.data() + i * b.stride;
    if (b.in_place && m.data != nullptr && m.len <= b.stride) {
      std::memcpy(slot, m.data, m.len);
      m.data = slot;
    }
    o.results[i] = one(op, m, k, slot, b.stride);
    o.ret += o.results[i] < 0 ? 1 : 0;
  }
  return o;
}

void expect_same(const Outcome& got, const Outcome& want, std::size_t stride) {
  EXPECT_EQ(got.ret, want.ret);
  ASSERT_EQ(got.results.size(), want.results.size());
  for (std::size_t i = 0; i < got.results.size(); ++i) {
    SCOPED_TRACE("message " + std::to_string(i));
    EXPECT_EQ(got.results[i], want.results[i]);
    const std::uint8_t* g = got.area.data() + i * stride;
    const std::uint8_t* w = want.area.data() + i * stride;
    // Hex only on a mismatch: at -O0 under an emulator it is the test's cost.
    if (!std::equal(g, g + stride, w)) {
      EXPECT_EQ(to_hex(std::span(g, stride)), to_hex(std::span(w, stride)));
    }
  }
  EXPECT_EQ(Bytes(got.area.end() - CANARY, got.area.end()), Bytes(CANARY, DIRTY))
      << "the canary after the area";
}

// Runs the batch b on every path the CPU has and expects, on each, what the
// one-message calls give.
void expect_every_path(Op op, const Batch& b) {
  const Outcome want = expected(op, b);
  for (std::uint32_t cpu : paths()) {
    SCOPED_TRACE("cpu bits " + std::to_string(cpu));
    expect_same(run(op, b, cpu), want, b.stride);
  }
}

TEST(CapiBatch, Stride) {
  struct Case {
    std::size_t largest;
    ptrdiff_t stride;
  };
  // Up to a multiple of 64; a multiple of 4096 is moved off by 64.
  const Case cases[] = {{0, 4},
                        {1, 64},
                        {64, 64},
                        {65, 128},
                        {4032, 4032},
                        {4033, 4160},
                        {4096, 4160},
                        {4100, 4160},
                        {8192, 8256},
                        {12288, 12352},
                        {12289, 12352},
                        {2147483644, PTRDIFF_MAX >= 2147483712LL ? ptrdiff_t(2147483712LL)
                                                                 : ptrdiff_t(CRYPTOR_E_ARG)},
                        {2147483645, CRYPTOR_E_ARG}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.largest);
    EXPECT_EQ(cryptor_batch_stride(c.largest), c.stride);
  }
}

// Refusals of the whole call write nothing, results included.
TEST(CapiBatch, CallRefusals) {
  const std::uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  const cryptor_buf msgs[2] = {{data, 8}, {data, 4}};
  const cryptor_buf keys[2] = {{data, 3}, {nullptr, 0}};
  const cryptor_buf bad_key[1] = {{nullptr, 5}};
  struct Case {
    const char* name;
    const cryptor_buf* msgs;
    std::size_t count;
    const cryptor_buf* keys;
    std::size_t key_count;
    bool null_out;
    std::size_t out_cap, stride;
    bool null_results;
    ptrdiff_t want;
  };
  const Case cases[] = {
      {"null msgs", nullptr, 2, keys, 1, false, 128, 64, false, CRYPTOR_E_ARG},
      {"null results", msgs, 2, keys, 1, false, 128, 64, true, CRYPTOR_E_ARG},
      {"null keys", msgs, 2, nullptr, 1, false, 128, 64, false, CRYPTOR_E_ARG},
      {"three keys for two", msgs, 2, keys, 3, false, 128, 64, false, CRYPTOR_E_ARG},
      {"shared key null with a length", msgs, 2, bad_key, 1, false, 128, 64, false, CRYPTOR_E_ARG},
      {"null out", msgs, 2, keys, 1, true, 128, 64, false, CRYPTOR_E_ARG},
      {"area below count * stride", msgs, 2, keys, 2, false, 127, 64, false, CRYPTOR_E_SPACE},
      {"count * stride overflows", msgs, 2, keys, 2, false, 128, SIZE_MAX / 2 + 1, false,
       CRYPTOR_E_SPACE},
      {"count 0 reads nothing", nullptr, 0, nullptr, 7, true, 0, 0, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (Op op : OPS) {
      SCOPED_TRACE(name_of(op));
      Bytes out(128 + CANARY, DIRTY);
      ptrdiff_t results[2] = {7777, 7777};
      auto* f = op == Op::encrypt   ? cryptor_encrypt_batch
                : op == Op::decrypt ? cryptor_decrypt_batch
                                    : cryptor_decrypt_batch_lenient;
      EXPECT_EQ(f(c.msgs, c.count, c.keys, c.key_count, c.null_out ? nullptr : out.data(),
                  c.out_cap, c.stride, c.null_results ? nullptr : results),
                c.want);
      EXPECT_EQ(results[0], 7777);
      EXPECT_EQ(results[1], 7777);
      EXPECT_EQ(out, Bytes(128 + CANARY, DIRTY));
    }
  }
  // One message with its one key null with a length: the message's refusal,
  // as with a key each, not the call's.
  ptrdiff_t result = 7777;
  Bytes out(64, DIRTY);
  EXPECT_EQ(cryptor_encrypt_batch(msgs, 1, bad_key, 1, out.data(), 64, 64, &result), 1);
  EXPECT_EQ(result, CRYPTOR_E_ARG);
  EXPECT_EQ(out, Bytes(64, DIRTY));
}

// The xxtea-node answers (cryptor/testdata), each frame many times over in
// one batch with keys of its own, so that every word count fills lanes.
TEST(CapiBatch, KnownAnswersOfXxteaNode) {
  std::ifstream file(CRYPTOR_TESTDATA_DIR "/xxtea_vectors.txt");
  ASSERT_TRUE(file) << CRYPTOR_TESTDATA_DIR;
  Batch enc, dec;
  std::vector<Bytes> plains, ciphers;
  std::string line;
  while (std::getline(file, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string kind, key_hex, plain_hex, cipher_hex;
    fields >> kind >> key_hex >> plain_hex >> cipher_hex;
    if (kind != "frame") continue;
    auto field = [](const std::string& s) { return s == "-" ? Bytes{} : from_hex(s); };
    // 37 copies: two groups of 16 lanes, or one of 32, and a remainder.
    for (int copy = 0; copy < 37; ++copy) {
      enc.msgs.push_back({field(plain_hex)});
      enc.keys.push_back({field(key_hex)});  // "-": the empty key, not null
      dec.msgs.push_back({field(cipher_hex)});
      plains.push_back(field(plain_hex));
      ciphers.push_back(field(cipher_hex));
    }
  }
  ASSERT_GT(enc.msgs.size(), 370u);
  dec.keys = enc.keys;
  std::size_t largest = 0;
  for (const Bytes& c : ciphers)
    largest = std::max(largest, c.size());
  enc.stride = dec.stride = static_cast<std::size_t>(cryptor_batch_stride(largest));
  for (std::uint32_t cpu : paths()) {
    SCOPED_TRACE("cpu bits " + std::to_string(cpu));
    const Outcome e = run(Op::encrypt, enc, cpu);
    const Outcome d = run(Op::decrypt, dec, cpu);
    EXPECT_EQ(e.ret, 0);
    EXPECT_EQ(d.ret, 0);
    for (std::size_t i = 0; i < ciphers.size(); ++i) {
      SCOPED_TRACE("message " + std::to_string(i) + " of " + std::to_string(plains[i].size()) +
                   " bytes");
      ASSERT_EQ(e.results[i], static_cast<ptrdiff_t>(ciphers[i].size()));
      EXPECT_TRUE(std::equal(ciphers[i].begin(), ciphers[i].end(),
                             e.area.begin() + static_cast<std::ptrdiff_t>(i * enc.stride)));
      ASSERT_EQ(d.results[i], static_cast<ptrdiff_t>(plains[i].size()));
      EXPECT_TRUE(std::equal(plains[i].begin(), plains[i].end(),
                             d.area.begin() + static_cast<std::ptrdiff_t>(i * dec.stride)));
    }
  }
}

// Random batches: lengths 0 to 4 KiB, many of them sharing a length so that
// lanes fill, shared and per-message keys (the default, empty, padded,
// hashed keys, some shared by pointer, some null with a length), refused
// frames and bad lengths among them, out of place and in place.
TEST(CapiBatch, MatchesOneMessageCalls) {
  testutil::Rng rng;
  SCOPED_TRACE(rng.seed_note());
  const Bytes shared_long = rng.bytes(40), shared_short = rng.bytes(16);
  auto random_key = [&]() -> Buf {
    switch (rng.below(8)) {
      case 0:
        return {{}, true, 0};  // the default key
      case 1:
        return {{}};  // the empty key
      case 2:
        return {{}, false, 0, &shared_short, 16};
      case 3:
        // One pointer, two lengths: two keys.
        return {{}, false, 0, &shared_long, rng.below(2) != 0 ? 40u : 24u};
      case 4:
        return {rng.bytes(1 + rng.below(16))};
      case 5:
        return {rng.bytes(17 + rng.below(60))};
      case 6:
        return {{}, true, 3};  // null with a length: refused
      default:
        return {rng.bytes(16)};
    }
  };
  for (int round = 0; round < 16; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // Rounds 1 and 2: fewer messages than a group of the lanes takes.
    const std::size_t count =
        round == 1 || round == 2 ? std::size_t(round) : 1 + rng.below(round % 4 == 0 ? 300 : 100);
    // A few lengths many messages share, and the rest anywhere in 0..4096;
    // in the long rounds, stretches of up to 100 messages of one length,
    // which fill groups as they come.
    std::size_t common[4];
    for (auto& c : common)
      c = rng.below(4097);
    Batch plain;
    std::size_t stretch = 0, stretch_len = 0;
    for (std::size_t i = 0; i < count; ++i) {
      std::size_t len = rng.below(3) != 0 ? common[rng.below(4)] : rng.below(4097);
      if (round % 4 == 0) {
        if (stretch == 0) {
          stretch = 1 + rng.below(100);
          stretch_len = len;
        }
        --stretch;
        len = stretch_len;
      }
      plain.msgs.push_back({rng.bytes(len)});
    }
    const std::uint32_t key_mode = rng.below(3);
    if (key_mode == 1) plain.keys.push_back(random_key());
    if (plain.keys.size() == 1 && plain.keys[0].null && plain.keys[0].null_len > 0)
      plain.keys[0] = {shared_long};
    if (key_mode == 2) {
      for (std::size_t i = 0; i < count; ++i)
        plain.keys.push_back(random_key());
    }
    plain.stride = static_cast<std::size_t>(cryptor_batch_stride(4 * 1024 + 8));
    // Some rounds have a stride too small for the longest messages.
    if (round % 5 == 4) plain.stride = 1024;
    plain.in_place = round % 3 == 2;
    if (count > 3) plain.msgs[2] = {{}, true, 9};  // a null message with a length

    // The ciphertexts, from the one-message calls, damaged here and there.
    Batch cipher = plain;
    cipher.stride = static_cast<std::size_t>(cryptor_batch_stride(4 * 1024 + 8));
    const Outcome enc = expected(Op::encrypt, [&] {
      Batch b = plain;
      b.stride = cipher.stride;
      b.in_place = false;
      return b;
    }());
    for (std::size_t i = 0; i < count; ++i) {
      if (enc.results[i] < 0) continue;
      const std::uint8_t* c = enc.area.data() + i * cipher.stride;
      Bytes bytes(c, c + enc.results[i]);
      switch (rng.below(12)) {
        case 0:
          bytes[rng.below(static_cast<std::uint32_t>(bytes.size()))] ^= 0x40;  // damaged
          break;
        case 1:
          bytes.resize(bytes.size() - 1 - rng.below(3));  // not whole words
          break;
        case 2:
          bytes.clear();  // no ciphertext is empty
          break;
        default:
          break;
      }
      cipher.msgs[i] = {bytes};
    }
    if (round % 5 == 4) cipher.stride = 1024;

    for (Op op : OPS) {
      SCOPED_TRACE(name_of(op));
      const Batch& b = op == Op::encrypt ? plain : cipher;
      expect_every_path(op, b);
      expect_same(run(op, b, 0, /*through_c=*/true), expected(op, b), b.stride);
    }
  }
}

// Two messages of one length run side by side, on every path: encrypted,
// and decrypted with the other message's frame intact, damaged and cut
// short, under the default key, one key, and keys of their own (one of
// them hashed), in place and not, as the one-message calls give them.
TEST(CapiBatch, TwoMessagesOfOneLength) {
  testutil::Rng rng(41);
  SCOPED_TRACE(rng.seed_note());
  const Bytes k16 = rng.bytes(16), k21 = rng.bytes(21);
  for (std::size_t len : {0u, 1u, 4u, 5u, 63u, 64u, 1021u, 4096u}) {
    for (int keys = 0; keys < 3; ++keys) {
      for (bool in_place : {false, true}) {
        SCOPED_TRACE(std::to_string(len) + " bytes, key mode " + std::to_string(keys) +
                     (in_place ? ", in place" : ""));
        Batch plain;
        plain.msgs = {{rng.bytes(len)}, {rng.bytes(len)}};
        if (keys == 1) plain.keys = {{k16}};
        if (keys == 2) plain.keys = {{k21}, {k16}};
        plain.stride = static_cast<std::size_t>(cryptor_batch_stride(len + 8));
        plain.in_place = in_place;
        expect_every_path(Op::encrypt, plain);
        const Outcome enc = expected(Op::encrypt, plain);
        for (int other = 0; other < 3; ++other) {
          SCOPED_TRACE("the second frame " + std::to_string(other));
          Batch cipher = plain;
          for (std::size_t m = 0; m < 2; ++m) {
            const std::uint8_t* c = enc.area.data() + m * plain.stride;
            cipher.msgs[m] = {Bytes(c, c + enc.results[m])};
          }
          Bytes& second = cipher.msgs[1].bytes;
          if (other == 1) second[rng.below(static_cast<std::uint32_t>(second.size()))] ^= 0x08;
          if (other == 2) second.erase(second.end() - 4, second.end());  // another word count
          for (Op op : {Op::decrypt, Op::lenient}) {
            SCOPED_TRACE(name_of(op));
            expect_every_path(op, cipher);
          }
        }
      }
    }
  }
}

// More keys over 16 bytes than a call hashes once each
// (CRYPTOR_BATCH_HASHED_KEYS): the keys past the table are hashed for each
// message that takes them, and every message still gets its own key's
// result, some of them sharing a key by pointer on both sides of the limit.
TEST(CapiBatch, MoreLongKeysThanTheTableHolds) {
  testutil::Rng rng;
  SCOPED_TRACE(rng.seed_note());
  const std::size_t count = CRYPTOR_BATCH_HASHED_KEYS + 40;
  std::vector<Bytes> keys;
  for (std::size_t i = 0; i < count; ++i)
    keys.push_back(rng.bytes(20));
  Batch plain;
  for (std::size_t i = 0; i < count; ++i) {
    plain.msgs.push_back({rng.bytes(64)});
    // Every fourth message takes the key of the one 70 places before it,
    // or of message 3: shared before and after the table fills.
    const Bytes* k = i % 4 == 0 ? &keys[i >= 70 ? i - 70 : 3] : &keys[i];
    plain.keys.push_back({{}, false, 0, k, k->size()});
  }
  plain.stride = static_cast<std::size_t>(cryptor_batch_stride(68));
  const Outcome enc = expected(Op::encrypt, plain);
  Batch cipher = plain;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* c = enc.area.data() + i * plain.stride;
    cipher.msgs[i] = {Bytes(c, c + enc.results[i])};
  }
  for (Op op : OPS) {
    SCOPED_TRACE(name_of(op));
    expect_every_path(op, op == Op::encrypt ? plain : cipher);
  }
}

// A batch leaves nothing of its keys or its plaintexts on the stack: not the
// key bytes (hashed by MD5, or taken as they are), not the derived key or
// its words in the lanes, not the plaintext's words in the lanes, on every
// path, with a shared key and with keys of their own, through the lanes
// (70 messages of one length: a group as they come, and the rest queued)
// and the one-message code (one of another), a batch of two messages of
// one length with keys of their own, which run side by side, and a batch
// of one.
TEST(CapiBatch, LeavesNoKeyOrPlaintextOnTheStack) {
  const Bytes hashed = testutil::bytes_of("abcdefghijklmnopqrstuvwxyz");
  // MD5 of the 26 letters, RFC 1321 appendix A.5.
  const Bytes hashed_derived = from_hex("c3fcd3d76192e4007dfb496cca67e13b");
  const Bytes sixteen = from_hex("8e194d61f207b35a902ce4713bd846af");
  testutil::Rng rng(7);
  const Bytes plain = rng.bytes(40), odd = rng.bytes(13);
  for (const Bytes* key : {&hashed, &sixteen}) {
    const Bytes& derived = key == &hashed ? hashed_derived : sixteen;
    auto traces = [&](const std::vector<std::uint8_t>& region) {
      // The plaintexts' first words: each search of the region costs.
      return testutil::stack_traces(region, *key) + testutil::stack_traces(region, derived) +
             testutil::stack_traces(region, std::span(plain).first(16)) +
             testutil::stack_traces(region, odd);
    };
    ASSERT_NE(traces(testutil::stack_after<testutil::DEEP_STACK_PROBE_BYTES>([&] {
                testutil::leave_on_stack(derived);
                testutil::leave_on_stack(plain);
              })),
              "")
        << "the probe cannot see this build's frames";
    struct Shape {
      int count;
      bool own_keys;
    };
    // Each run's search of the stack is what the test costs (seconds under
    // qemu): the batches of one and two take keys of their own, the case
    // that derives keys in the call.
    for (const auto& [count, own_keys] :
         {Shape{71, false}, Shape{71, true}, Shape{2, true}, Shape{1, true}}) {
      Batch enc;
      for (int i = 0; i < count; ++i) {
        enc.msgs.push_back({i == count - 1 && count > 2 ? odd : plain});
        if (own_keys || i == 0) enc.keys.push_back({*key});
      }
      enc.stride = 64;
      const Outcome e = expected(Op::encrypt, enc);
      Batch dec = enc;
      for (std::size_t i = 0; i < dec.msgs.size(); ++i)
        dec.msgs[i] = {
            Bytes(e.area.begin() + static_cast<std::ptrdiff_t>(i * enc.stride),
                  e.area.begin() + static_cast<std::ptrdiff_t>(i * enc.stride) + e.results[i])};
      for (std::uint32_t cpu : paths()) {
        SCOPED_TRACE("key of " + std::to_string(key->size()) + " bytes, cpu bits " +
                     std::to_string(cpu) + (own_keys ? ", keys of their own" : ", one key"));
        // The lenient decrypt differs from the strict one after the key is
        // gone.
        for (Op op : {Op::encrypt, Op::decrypt}) {
          SCOPED_TRACE(name_of(op));
          Outcome got;
          EXPECT_EQ(traces(testutil::stack_after<testutil::DEEP_STACK_PROBE_BYTES>(
                        [&] { got = run(op, op == Op::encrypt ? enc : dec, cpu); })),
                    "");
          EXPECT_EQ(got.ret, 0);
        }
      }
    }
  }
}

}  // namespace
