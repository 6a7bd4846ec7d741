// The batch calls of libcryptor.h against the one-message calls: a batch of
// 1 to 48 messages, most of them sharing a few lengths so that lanes fill,
// plaintexts or ciphertexts (genuine frames, damaged ones, or any bytes),
// under one key or a key each from a small pool (the default key, the empty
// key, padded and hashed keys shared by pointer, a null key with a length),
// in a stride that may be too small for some, out of place or in place. Each
// message's result and slot must be what the one-message call gives, on the
// path cpu_features() picks and on each vector path forced, and nothing past
// the area may be written (it ends where the allocation ends).
#include <cstdint>
#include <cstring>
#include <vector>

#include "cryptor/cryptor_batch.h"
#include "cryptor/default_key.h"
#include "digest/cpu_features.h"
#include "fuzz/fuzz_util.h"
#include "libcryptor.h"

namespace {

using fuzz::Bytes;

constexpr std::size_t MAX_MESSAGES = 48;
constexpr std::size_t MAX_LEN = 300;

struct Key {
  Bytes bytes;
  bool null = false;
  std::size_t null_len = 0;
};

cryptor_buf view(const Key& k) {
  static const std::uint8_t empty = 0;
  if (k.null) return {nullptr, k.null_len};
  return {k.bytes.empty() ? &empty : k.bytes.data(), k.bytes.size()};
}

// The outcome of a batch: the call's value, each result, the area.
struct Outcome {
  ptrdiff_t ret = 0;
  std::vector<ptrdiff_t> results;
  Bytes area;
  bool operator==(const Outcome&) const = default;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const auto op = in.ConsumeIntegralInRange<unsigned>(0, 2);
  const auto key_mode = in.ConsumeIntegralInRange<unsigned>(0, 2);
  const auto count = in.ConsumeIntegralInRange<std::size_t>(1, MAX_MESSAGES);
  const bool in_place = in.ConsumeBool();
  const auto stride_kind = in.ConsumeIntegralInRange<unsigned>(0, 3);

  // The key pool: its entries are shared by pointer between messages.
  std::vector<Key> pool(6);
  pool[0].null = true;  // the default key
  pool[1].null = true;  // null with a length: refused
  pool[1].null_len = 5;  //
  pool[2].bytes = fuzz::take_key(in, 16).bytes;  // padded (or the empty key)
  pool[3].bytes = fuzz::take_key(in, 40).bytes;
  pool[4].bytes.assign(16, 0x5c);
  pool[5].bytes.assign(21, 0x3a);  // hashed

  // Lengths: a few that most messages share, the others anywhere.
  std::size_t common[3];
  for (auto& c : common)
    c = in.ConsumeIntegralInRange<std::size_t>(0, MAX_LEN);
  const Bytes source = in.ConsumeBytes<std::uint8_t>(MAX_LEN);
  std::vector<Bytes> msgs(count);
  std::vector<unsigned> kinds(count);
  std::vector<std::size_t> key_of(count);
  for (std::size_t i = 0; i < count; ++i) {
    kinds[i] = in.ConsumeIntegralInRange<unsigned>(0, 7);
    const std::size_t len =
        kinds[i] < 6 ? common[kinds[i] % 3] : in.ConsumeIntegralInRange<std::size_t>(0, MAX_LEN);
    msgs[i].resize(len);
    for (std::size_t b = 0; b < len; ++b)
      msgs[i][b] =
          source.empty() ? static_cast<std::uint8_t>(b * 7 + i) : source[(b + i) % source.size()];
    key_of[i] = in.ConsumeIntegralInRange<std::size_t>(0, pool.size() - 1);
  }
  // The keys, as views: one per pool entry, so messages share them by
  // pointer. A shared key is never the refused one, which would refuse the
  // whole call.
  std::vector<cryptor_buf> key_views;
  if (key_mode == 1) key_views.push_back(view(pool[key_of[0] == 1 ? 2 : key_of[0]]));
  if (key_mode == 2) {
    for (std::size_t i = 0; i < count; ++i)
      key_views.push_back(view(pool[key_of[i]]));
  }
  const cryptor_buf* kp = key_views.empty() ? nullptr : key_views.data();
  auto key_for = [&](std::size_t i) {
    return key_views.empty()       ? cryptor_buf{nullptr, 0}
           : key_views.size() == 1 ? key_views[0]
                                   : key_views[i];
  };
  // A ciphertext: the frame of the message under its key, damaged or not, or
  // the message's bytes as they are.
  if (op != 0) {
    for (std::size_t i = 0; i < count; ++i) {
      if (kinds[i] == 7) continue;
      Bytes c(msgs[i].size() + 8);
      const cryptor_buf k = key_for(i);
      const ptrdiff_t t =
          cryptor_encrypt(msgs[i].data(), msgs[i].size(), k.data, k.len, c.data(), c.size());
      if (t <= 0) continue;
      c.resize(static_cast<std::size_t>(t));
      if (kinds[i] == 5) c[in.ConsumeIntegralInRange<std::size_t>(0, c.size() - 1)] ^= 0x10;
      msgs[i] = c;
    }
  }
  std::size_t largest = 0;
  for (const Bytes& m : msgs)
    largest = std::max(largest, m.size());
  const std::size_t strides[] = {static_cast<std::size_t>(cryptor_batch_stride(largest + 8)),
                                 largest + 4, (largest + 4) / 2 + 4, 4096};
  const std::size_t stride = strides[stride_kind];

  // What the one-message calls give, slot by slot.
  const auto one = op == 0 ? cryptor_encrypt : op == 1 ? cryptor_decrypt : cryptor_decrypt_lenient;
  Outcome want;
  want.area.assign(count * stride, 0xA5);
  for (std::size_t i = 0; i < count; ++i) {
    const cryptor_buf k = key_for(i);
    std::uint8_t* slot = want.area.data() + i * stride;
    const std::uint8_t* src = msgs[i].data();
    if (in_place && !msgs[i].empty() && msgs[i].size() <= stride) {
      std::memcpy(slot, msgs[i].data(), msgs[i].size());
      src = slot;
    }
    want.results.push_back(one(src, msgs[i].size(), k.data, k.len, slot, stride));
    want.ret += want.results.back() < 0 ? 1 : 0;
  }

  auto run = [&](bool through_c, std::uint32_t cpu) {
    fuzz::HeapBytes area(count * stride, 0);
    area.fill(0xA5);
    std::vector<cryptor_buf> views;
    for (std::size_t i = 0; i < count; ++i) {
      views.push_back({msgs[i].data(), msgs[i].size()});
      if (in_place && !msgs[i].empty() && msgs[i].size() <= stride) {
        std::memcpy(area.data() + i * stride, msgs[i].data(), msgs[i].size());
        views[i].data = area.data() + i * stride;
      }
    }
    Outcome got;
    got.results.assign(count, 7777);
    if (through_c) {
      const auto batch = op == 0   ? cryptor_encrypt_batch
                         : op == 1 ? cryptor_decrypt_batch
                                   : cryptor_decrypt_batch_lenient;
      got.ret = batch(views.data(), count, kp, key_views.size(), area.data(), count * stride,
                      stride, got.results.data());
    } else {
      const cryptor::BatchArgs args{reinterpret_cast<const cryptor::BatchBuf*>(views.data()),
                                    count,
                                    reinterpret_cast<const cryptor::BatchBuf*>(kp),
                                    key_views.size(),
                                    area.data(),
                                    count * stride,
                                    stride,
                                    got.results.data()};
      const cryptor::BatchOp ops[] = {cryptor::BatchOp::encrypt, cryptor::BatchOp::decrypt_strict,
                                      cryptor::BatchOp::decrypt_lenient};
      got.ret = cryptor::cryptor_batch_on(ops[op], args, cryptor::default_cipher_key, cpu);
    }
    got.area = area.bytes();
    return got;
  };
  FUZZ_CHECK(run(true, 0) == want);
  FUZZ_CHECK(run(false, 0) == want);
  const std::uint32_t cpu = cryptor::cpu_features();
  for (std::uint32_t bit : {cryptor::CPU_AVX2, cryptor::CPU_AVX512F, cryptor::CPU_NEON})
    if ((cpu & bit) != 0) FUZZ_CHECK(run(false, bit) == want);
  return 0;
}
