#include "cryptor/cryptor_batch.h"

#include <cstdint>
#include <cstring>

#include "base/byte_order.h"
#include "base/declassify.h"
#include "base/wipe.h"
#include "cryptor/xxtea_lanes.h"
#include "cryptor/xxtea_step.h"
#include "digest/cpu_features.h"
#include "digest/md5.h"
#include "include/libcryptor.h"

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
    secure_wipe(hashed_, used_ * sizeof hashed_[0]);
    secure_wipe(&shared_, sizeof shared_);
  }
  CallKeys(const CallKeys&) = delete;
  CallKeys& operator=(const CallKeys&) = delete;

  // Derives the shared key of a key_count of 1 (checked valid by the
  // caller), once for the call; out of line, for the caller to wipe the
  // stack under it.
  [[gnu::noinline]] void derive_shared() {
    if (args_.key_count == 1) derive(args_.keys[0], &shared_);
  }

  // Whether message i's key is one: not null with a nonzero length.
  bool valid(std::size_t i) const {
    if (args_.key_count == 0) return true;
    const BatchBuf& k = args_.keys[args_.key_count == 1 ? 0 : i];
    return !bad_buffer(k.data, k.len);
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
    // MD5's frames, and hash's own, which hold the key's last block.
    secure_wipe_stack<CRYPTOR_KEY_STACK>();
    if (used_ < BATCH_HASHED_KEYS) {
      // Field by field: an aggregate would be a temporary copy of the key.
      hashed_[used_].data = k.data;
      hashed_[used_].len = k.len;
      std::memcpy(&hashed_[used_].key, out, sizeof *out);
      ++used_;
    }
  }

  // The key's MD5 digest, the key bytes taken in pieces that a signed
  // 32-bit length holds. Out of line, so that MD5's inlined steps spill
  // into a frame that the caller's stack wipe reaches.
  [[gnu::noinline]] static void hash(BatchBuf k, CryptKey* out) {
    constexpr std::size_t PIECE = std::size_t{1} << 30;
    Md5State md5;
    md5_init(&md5);
    for (std::size_t at = 0; at < k.len; at += PIECE) {
      const std::size_t n = k.len - at < PIECE ? k.len - at : PIECE;
      md5_update(&md5, k.data + at, static_cast<std::int32_t>(n));
    }
    md5_final(&md5, out->bytes);
    secure_wipe(&md5, sizeof md5);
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
  // With one message, its one key is its own: a refusal of the message.
  if (a.key_count == 1 && a.count > 1 && bad_buffer(a.keys[0].data, a.keys[0].len))
    return BATCH_E_ARG;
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
    if (m.len > CRYPTOR_PLAINTEXT_MAX) return BATCH_E_ARG;
    return (m.len + 3) / 4 * 4 + 4 > stride ? BATCH_E_SPACE : 0;
  }
  if (m.len == 0 || m.len % 4 != 0 || m.len > CRYPTOR_CIPHERTEXT_MAX) return BATCH_E_LENGTH;
  return m.len > stride ? BATCH_E_SPACE : 0;
}

// Message i through the one-message code under its key, derived into *k,
// which the caller wipes once after all its messages rather than a call a
// message. Out of line, so that the key words the compiler spills land in a
// frame that the caller's stack wipe reaches.
[[gnu::noinline]] std::ptrdiff_t keyed_message(BatchOp op, BatchBuf m, CallKeys& keys,
                                               std::size_t i, std::uint8_t* slot, CryptKey* k) {
  keys.key_of(i, k);
  return one_message(op, m, *k, slot);
}

// How deep keyed_message, run_pair and the lanes' own frame go below the
// function that wipes after them (the one-message code wipes below itself).
constexpr std::size_t KEYED_STACK = 1024;

// The frame check of a decrypted slot of len bytes by op's rule, and the
// zeros or the wipe after it, as one_message does them: the plaintext's
// length, or BATCH_E_FRAME with the slot wiped.
std::ptrdiff_t finish_frame(BatchOp op, std::uint8_t* slot, std::size_t len) {
  const auto n = static_cast<std::int32_t>(len);
  const std::int32_t r =
      op == BatchOp::decrypt_strict ? frame_length_strict(slot, n) : frame_length(slot, n);
  if (r < 0) {
    secure_wipe(slot, len);
    return BATCH_E_FRAME;
  }
  std::memset(slot + r, 0, len - static_cast<std::size_t>(r));
  return r;
}

// ---- Two messages side by side -------------------------------------------
//
// A call of two messages of one word count n >= 2 runs them through XXTEA
// together, in scalar registers and in place in their slots: each step of
// one message waits on the step before it, and the other message's steps
// fill those cycles (1.2 times two one-message calls at 64 bytes on
// x86-64), where a vector would cost a whole vector's steps for two lanes.
// 32-bit ARM has too few registers for two chains and keeps the
// one-message code.
#if defined(__x86_64__) || defined(__aarch64__)
constexpr bool PAIRS = true;
#else
constexpr bool PAIRS = false;
#endif

// The key words of the two messages.
struct PairKeys {
  std::uint32_t a[4], b[4];
};

// Encrypts the n words at a and the n words at b, each in place under its
// key words; out of line, so that what it spills lies below its caller.
[[gnu::noinline]] void encrypt_pair(std::uint8_t* a, std::uint8_t* b, std::uint32_t n,
                                    const PairKeys& k) {
  const std::uint32_t last = n - 1;
  std::uint32_t rounds = 6 + 52 / n;
  std::uint32_t sum = 0;
  std::uint32_t za = load_u32_le(a + 4 * last), zb = load_u32_le(b + 4 * last);
  while (rounds-- > 0) {
    sum += XXTEA_DELTA;
    const std::uint32_t e = (sum >> 2) & 3;
    for (std::uint32_t p = 0; p < last; ++p) {
      const std::uint32_t i = (p & 3) ^ e;
      const std::uint32_t ya = load_u32_le(a + 4 * p + 4), yb = load_u32_le(b + 4 * p + 4);
      za = load_u32_le(a + 4 * p) + xxtea_mx(ya, za, sum, k.a[i]);
      zb = load_u32_le(b + 4 * p) + xxtea_mx(yb, zb, sum, k.b[i]);
      store_u32_le(za, a + 4 * p);
      store_u32_le(zb, b + 4 * p);
    }
    // The last words' neighbours after them are words 0, already changed.
    const std::uint32_t i = (last & 3) ^ e;
    za = load_u32_le(a + 4 * last) + xxtea_mx(load_u32_le(a), za, sum, k.a[i]);
    zb = load_u32_le(b + 4 * last) + xxtea_mx(load_u32_le(b), zb, sum, k.b[i]);
    store_u32_le(za, a + 4 * last);
    store_u32_le(zb, b + 4 * last);
  }
}

// Decrypts them: the rounds and the steps run backwards, from the sum's
// final value and from the last word.
[[gnu::noinline]] void decrypt_pair(std::uint8_t* a, std::uint8_t* b, std::uint32_t n,
                                    const PairKeys& k) {
  const std::uint32_t last = n - 1;
  std::uint32_t rounds = 6 + 52 / n;
  std::uint32_t sum = rounds * XXTEA_DELTA;
  std::uint32_t ya = load_u32_le(a), yb = load_u32_le(b);
  while (rounds-- > 0) {
    const std::uint32_t e = (sum >> 2) & 3;
    for (std::uint32_t p = last; p > 0; --p) {
      const std::uint32_t i = (p & 3) ^ e;
      const std::uint32_t za = load_u32_le(a + 4 * p - 4), zb = load_u32_le(b + 4 * p - 4);
      ya = load_u32_le(a + 4 * p) - xxtea_mx(ya, za, sum, k.a[i]);
      yb = load_u32_le(b + 4 * p) - xxtea_mx(yb, zb, sum, k.b[i]);
      store_u32_le(ya, a + 4 * p);
      store_u32_le(yb, b + 4 * p);
    }
    // Words 0's neighbours before them are the last words, already changed.
    ya = load_u32_le(a) - xxtea_mx(ya, load_u32_le(a + 4 * last), sum, k.a[e]);
    yb = load_u32_le(b) - xxtea_mx(yb, load_u32_le(b + 4 * last), sum, k.b[e]);
    store_u32_le(ya, a);
    store_u32_le(yb, b);
    sum -= XXTEA_DELTA;
  }
}

// Messages i and j of args, which check_message took and which have one
// word count n >= 2, side by side into their slots (which do not overlap:
// each holds its output), with the frames of the one-message code around
// the cipher; their results go to results. Out of line, for the caller's
// stack wipe.
[[gnu::noinline]] void run_pair(BatchOp op, const BatchArgs& args, CallKeys& keys, std::size_t i,
                                std::size_t j, std::uint32_t n) {
  const BatchBuf m[2] = {args.msgs[i], args.msgs[j]};
  std::uint8_t* const slot[2] = {args.out + i * args.stride, args.out + j * args.stride};
  PairKeys k;
  CryptKey ck;
  keys.key_of(i, &ck);
  for (unsigned w = 0; w < 4; ++w)
    k.a[w] = load_u32_le(ck.bytes + 4 * w);
  keys.key_of(j, &ck);
  for (unsigned w = 0; w < 4; ++w)
    k.b[w] = load_u32_le(ck.bytes + 4 * w);
  secure_wipe(&ck, sizeof ck);
  for (unsigned x = 0; x < 2; ++x) {
    // A message may lie in its own slot.
    if (slot[x] != m[x].data && m[x].len > 0) std::memcpy(slot[x], m[x].data, m[x].len);
    if (op == BatchOp::encrypt) {
      // cryptor_encrypt's frame: zeros to a whole word, then the trailer.
      std::memset(slot[x] + m[x].len, 0, 4 * (n - 1) - m[x].len);
      store_u32_le(static_cast<std::uint32_t>(m[x].len), slot[x] + 4 * (n - 1));
    }
  }
  if (op == BatchOp::encrypt) {
    encrypt_pair(slot[0], slot[1], n, k);
  } else {
    decrypt_pair(slot[0], slot[1], n, k);
  }
  secure_wipe(&k, sizeof k);
  if (op == BatchOp::encrypt) {
    args.results[i] = args.results[j] = 4 * static_cast<std::ptrdiff_t>(n);
  } else {
    args.results[i] = finish_frame(op, slot[0], m[0].len);
    args.results[j] = finish_frame(op, slot[1], m[1].len);
  }
}

// ---- The lanes ----------------------------------------------------------
//
// Messages of one word count n >= 2 run across the lanes of the vector path:
// their words and key words interleaved into scratch (cryptor/xxtea_lanes.h's
// layout), the kernel, then, for a strict decryption, the frame check of
// each message on its last words, the words back out to each slot and, for
// a lenient decryption, the frame check on the slot, as the one-message
// code checks its output.
//
// The messages are sorted by word count without any storage of the call's
// size: until a message is done, its entry in results holds the index of
// the next message of its word count (END after the last), so each word
// count is a list through results, whose head and tail sit in a small table
// on the stack. When a call has more word counts than the table holds, the
// rest wait in one more list for the next pass.

// The scratch holds 32 lanes of 4 KiB plaintexts (1,025 words each, the
// trailer included), so the AVX-512 kernels keep two vectors in flight there:
// one alone waits on the latency of each step. Shorter messages run at up to
// max_lanes lanes.
constexpr std::uint32_t SCRATCH_WORDS = 32 * 1056;
constexpr std::uint32_t MAX_LANES = 64;
// A group of fewer messages than this goes through the one-message code: a
// vector of one or two messages costs a whole vector's steps and the
// interleaving.
constexpr std::uint32_t MIN_LANES = 3;
// How deep the kernels, the interleaving and the key helper go below
// run_batch, which runs the groups (those of the lists through Lanes::run)
// and wipes that much when done: the deepest trace the stack probe finds,
// with room to spare. Unoptimised, each vector intrinsic is a call with a
// frame of its own, and the AVX-512 kernel's spills reach 4 times further
// than secure_wipe_stack's own scale for such builds allows for.
#if defined(__OPTIMIZE__)
constexpr std::size_t LANES_STACK = 4096;
#else
constexpr std::size_t LANES_STACK = 16384;
#endif

constexpr std::ptrdiff_t END = -1;
constexpr std::size_t BUCKETS = 512;  // a power of two

// The kernels and moves of the best path that cpu allows; width 0 for none
// (a path without moves, such as ARM's, moves the words one by one).
struct LanePath {
  LaneKernels kernels;
  LaneMoves moves;
};

LanePath lane_path(std::uint32_t cpu) {
  if ((cpu & CPU_AVX512F) != 0) {
    const LaneKernels k = xxtea_lanes_avx512();
    if (k.width != 0) return {k, xxtea_moves_avx512()};
  }
  if ((cpu & CPU_AVX2) != 0) {
    const LaneKernels k = xxtea_lanes_avx2();
    if (k.width != 0) return {k, xxtea_moves_avx2()};
  }
  if ((cpu & CPU_NEON) != 0) {
    // NEON's kernels come without moves: its words move one by one.
    const LaneKernels k = xxtea_lanes_neon();
    if (k.width != 0) return {k, {nullptr, nullptr}};
  }
  return {{0, 0, nullptr, nullptr}, {nullptr, nullptr}};
}

// The number of 32-bit words the kernel runs on for a message m that
// check_message took.
std::uint32_t word_count(BatchOp op, BatchBuf m) {
  const auto len = static_cast<std::uint32_t>(m.len);  // at most 2^31 - 4
  return op == BatchOp::encrypt ? (len + 3) / 4 + 1 : len / 4;
}

class Lanes {
 public:
  Lanes(BatchOp op, const BatchArgs& args, CallKeys& keys, LanePath path)
      : op_(op),
        args_(args),
        keys_(keys),
        kernels_(path.kernels),
        moves_(path.moves),
        max_words_(path.kernels.width == 0 ? 0 : SCRATCH_WORDS / path.kernels.width) {}
  Lanes(const Lanes&) = delete;
  Lanes& operator=(const Lanes&) = delete;

  // Whether n-word messages go to the lanes: the scratch holds a vector of
  // them, and there is a vector path.
  bool takes(std::uint32_t n) const { return n >= 2 && n <= max_words_; }

  // The most lanes a group of n-word messages takes, n taken.
  std::uint32_t lanes_for(std::uint32_t n) const {
    std::uint32_t lanes = SCRATCH_WORDS / n;
    if (lanes > kernels_.max_lanes) lanes = kernels_.max_lanes;
    return lanes / kernels_.width * kernels_.width;
  }

  // Takes message i, of n words, for its word count's group. Messages of
  // one word count that come one after another make the current run, which
  // runs as soon as it fills a group, with no list to walk and its messages
  // still in the cache; the messages of a run that another word count
  // interrupts go to their word count's list.
  void add(std::size_t i, std::uint32_t n, BatchBuf m) {
    if (n != run_n_) {
      queue_run();
      run_n_ = n;
      run_most_ = lanes_for(n);
    }
    run_.take(run_len_++, i, m, args_.out + i * args_.stride);
    if (run_len_ == run_most_) {
      run_group(run_, run_len_, run_len_, n);
      run_len_ = 0;
    }
  }

  // Runs every message taken and not yet run, then wipes the words and key
  // words the runs left; the caller wipes the stack under it, as deep as
  // LANES_STACK, when ran().
  [[gnu::noinline]] void run() {
    queue_run();
    for (;;) {
      for (std::uint32_t k = 0; k < used_; ++k)
        run_list(buckets_[order_[k]].head, buckets_[order_[k]].n);
      for (std::uint64_t& bits : taken_)
        bits = 0;
      used_ = 0;
      if (overflow_head_ == END) break;
      std::ptrdiff_t i = overflow_head_;
      overflow_head_ = overflow_tail_ = END;
      while (i != END) {
        const auto at = static_cast<std::size_t>(i);
        i = args_.results[at];
        queue(at, word_count(op_, args_.msgs[at]));
      }
    }
    // Only a group that ran leaves words, key words and kernel frames. An
    // encryption's words are all the ciphertext by then (the last round
    // writes every word of every lane the gather filled), which the slots
    // hold too; a decryption's are plaintext.
    if (used_words_ == 0) return;
    if (op_ != BatchOp::encrypt) secure_wipe(words_, used_words_ * sizeof words_[0]);
    secure_wipe(key_words_, used_key_words_ * sizeof key_words_[0]);
  }

  // Whether a group ran, whose kernel frames the caller wipes.
  bool ran() const { return used_words_ != 0; }

 private:
  struct Bucket {
    std::ptrdiff_t head, tail;
    std::uint32_t n;
  };

  // The messages of a group, lane by lane: the index, the message's bytes,
  // length and slot, set once as the message joins, so that neither the
  // moves nor the results look them up again. The lanes past the group's
  // messages get the first message's bytes in gather.
  struct Group {
    std::size_t index[MAX_LANES];
    const std::uint8_t* src[MAX_LANES];
    std::uint8_t* dst[MAX_LANES];
    std::uint32_t len[MAX_LANES];  // at most 2^31 - 4: checked by check_message
    void take(std::uint32_t j, std::size_t i, BatchBuf m, std::uint8_t* slot) {
      index[j] = i;
      src[j] = m.data;
      dst[j] = slot;
      len[j] = static_cast<std::uint32_t>(m.len);
    }
  };

  // Queues message i, of n words, in its word count's list.
  void queue(std::size_t i, std::uint32_t n) {
    if (!insert(i, n)) append(&overflow_head_, &overflow_tail_, i);
  }

  // Queues the messages of the current run, which has not filled a group.
  void queue_run() {
    for (std::uint32_t j = 0; j < run_len_; ++j)
      queue(run_.index[j], run_n_);
    run_len_ = 0;
  }

  void append(std::ptrdiff_t* head, std::ptrdiff_t* tail, std::size_t i) {
    args_.results[i] = END;
    if (*head == END) {
      *head = static_cast<std::ptrdiff_t>(i);
    } else {
      args_.results[*tail] = static_cast<std::ptrdiff_t>(i);
    }
    *tail = static_cast<std::ptrdiff_t>(i);
  }

  bool insert(std::size_t i, std::uint32_t n) {
    // Messages of one length tend to come together.
    if (used_ != 0 && buckets_[last_].n == n) {
      append(&buckets_[last_].head, &buckets_[last_].tail, i);
      return true;
    }
    std::size_t at = (n * 2654435761u) % BUCKETS;
    for (std::size_t probes = 0; probes < BUCKETS; ++probes, at = (at + 1) % BUCKETS) {
      Bucket& b = buckets_[at];
      std::uint64_t& bits = taken_[at / 64];
      const std::uint64_t bit = std::uint64_t{1} << (at % 64);
      if ((bits & bit) == 0) {
        bits |= bit;
        b = {END, END, n};
        order_[used_++] = static_cast<std::uint16_t>(at);
      } else if (b.n != n) {
        continue;
      }
      append(&b.head, &b.tail, i);
      last_ = at;
      return true;
    }
    return false;
  }

  // Runs the list of n-word messages from head in groups of lanes_for(n);
  // the last group runs on the fewest vectors that hold it, or, below
  // MIN_LANES messages, side by side (two) or through the one-message code.
  void run_list(std::ptrdiff_t head, std::uint32_t n) {
    const std::uint32_t most = lanes_for(n);
    Group group;
    std::uint32_t r = 0;
    const std::ptrdiff_t* const next = args_.results;  // loaded once: the links form a chain
    for (std::ptrdiff_t i = head; i != END;) {
      const auto at = static_cast<std::size_t>(i);
      group.take(r++, at, args_.msgs[at], args_.out + at * args_.stride);
      i = next[i];
      if (r == most) {
        run_group(group, r, most, n);
        r = 0;
      }
    }
    if (r >= MIN_LANES) {
      const std::uint32_t w = kernels_.width;
      run_group(group, r, (r + w - 1) / w * w, n);
    } else if (PAIRS && r == 2) {
      run_pair(op_, args_, keys_, group.index[0], group.index[1], n);
    } else {
      for (std::uint32_t j = 0; j < r; ++j)
        run_one(group.index[j]);
    }
  }

  void run_one(std::size_t i) {
    CryptKey k;
    args_.results[i] =
        keyed_message(op_, args_.msgs[i], keys_, i, args_.out + i * args_.stride, &k);
    secure_wipe(&k, sizeof k);
  }

  // The r messages of group, of n words each, on lanes >= r lanes: the lanes
  // after r repeat the first message, and their results are dropped.
  void run_group(Group& group, std::uint32_t r, std::uint32_t lanes, std::uint32_t n) {
    load_keys(group.index, r, lanes);
    gather(group, r, lanes, n);
    if (lanes * n > used_words_) used_words_ = lanes * n;
    if (4 * lanes > used_key_words_) used_key_words_ = 4 * lanes;
    (op_ == BatchOp::encrypt ? kernels_.encrypt : kernels_.decrypt)(words_, n, key_words_, lanes);
    if (op_ == BatchOp::decrypt_strict) check_strict(group.index, r, lanes, n);
    scatter(group, r, lanes, n);
    if (op_ == BatchOp::encrypt) {
      for (std::uint32_t j = 0; j < r; ++j)
        args_.results[group.index[j]] = 4 * static_cast<std::ptrdiff_t>(n);
    } else if (op_ == BatchOp::decrypt_lenient) {
      for (std::uint32_t j = 0; j < r; ++j)
        args_.results[group.index[j]] =
            finish_frame(op_, group.dst[j], args_.msgs[group.index[j]].len);
    }
  }

  // The strict frame check of each decrypted message in the lanes, on its
  // last two words, before they go to the slot: an accepted frame's trailer
  // becomes zero (the bytes before it are, or the check refused it), a
  // refused frame's words all zero, so that the slot gets what the
  // one-message code leaves there.
  void check_strict(const std::size_t* group, std::uint32_t r, std::uint32_t lanes,
                    std::uint32_t n) {
    const std::uint32_t body = 4 * (n - 1);
    for (std::uint32_t j = 0; j < r; ++j) {
      std::uint32_t* trailer = words_ + (n - 1) * lanes + j;
      const std::uint32_t last = words_[(n - 2) * lanes + j];
      if (declassify(frame_bad_strict(last, *trailer, body)) != 0) {
        for (std::uint32_t w = 0; w < n; ++w)
          words_[w * lanes + j] = 0;
        args_.results[group[j]] = BATCH_E_FRAME;
      } else {
        args_.results[group[j]] = static_cast<std::ptrdiff_t>(declassify(*trailer));
        *trailer = 0;
      }
    }
  }

  // The key words of the group's messages, lane by lane; the first
  // message's after r. A key that every message shares is laid out once for
  // each number of lanes.
  [[gnu::noinline]] void load_keys(const std::size_t* group, std::uint32_t r, std::uint32_t lanes) {
    if (args_.key_count <= 1) {
      if (shared_lanes_ == lanes) return;
      shared_lanes_ = lanes;
      r = 1;
    }
    CryptKey k;
    for (std::uint32_t j = 0; j < r; ++j) {
      keys_.key_of(group[j], &k);
      for (std::uint32_t w = 0; w < 4; ++w)
        key_words_[w * lanes + j] = load_u32_le(k.bytes + 4 * w);
    }
    for (std::uint32_t w = 0; w < 4; ++w)
      for (std::uint32_t j = r; j < lanes; ++j)
        key_words_[w * lanes + j] = key_words_[w * lanes];
    secure_wipe(&k, sizeof k);
  }

  // The words of the group into the lanes: a ciphertext's as they are; a
  // plaintext's padded with zeros and closed by its length, the frame of
  // cryptor_encrypt. The words every message has whole go through the
  // path's moves; the last one or two of a plaintext one by one.
  void gather(Group& group, std::uint32_t r, std::uint32_t lanes, std::uint32_t n) {
    std::uint32_t whole = n;
    if (op_ == BatchOp::encrypt) {
      for (std::uint32_t j = 0; j < r; ++j) {
        if (group.len[j] / 4 < whole) whole = group.len[j] / 4;
      }
    }
    const std::uint8_t** const src = group.src;
    for (std::uint32_t j = r; j < lanes; ++j)
      src[j] = src[0];
    if (moves_.gather != nullptr) {
      for (std::uint32_t j = 0; j < lanes; j += kernels_.width)
        moves_.gather(words_ + j, lanes, src + j, whole);
    } else {
      for (std::uint32_t w = 0; w < whole; ++w)
        for (std::uint32_t j = 0; j < lanes; ++j)
          words_[w * lanes + j] = load_u32_le(src[j] + 4 * w);
    }
    if (op_ != BatchOp::encrypt) return;
    for (std::uint32_t j = 0; j < lanes; ++j) {
      const std::uint32_t len = group.len[j < r ? j : 0];
      // Byte by byte into a register, so no copy of them needs a wipe.
      for (std::uint32_t w = whole; w < n - 1; ++w) {
        std::uint32_t word = 0;
        for (std::uint32_t b = 0; b < 4 && 4 * w + b < len; ++b)
          word |= static_cast<std::uint32_t>(src[j][4 * w + b]) << (8 * b);
        words_[w * lanes + j] = word;
      }
      words_[(n - 1) * lanes + j] = len;
    }
  }

  // The n words of each of the r messages to its slot.
  void scatter(const Group& group, std::uint32_t r, std::uint32_t lanes, std::uint32_t n) {
    std::uint8_t* const* const dst = group.dst;
    if (moves_.scatter != nullptr) {
      for (std::uint32_t j = 0; j < r; j += kernels_.width) {
        const std::uint32_t count = r - j < kernels_.width ? r - j : kernels_.width;
        moves_.scatter(words_ + j, lanes, dst + j, count, n);
      }
      return;
    }
    for (std::uint32_t w = 0; w < n; ++w)
      for (std::uint32_t j = 0; j < r; ++j)
        store_u32_le(words_[w * lanes + j], dst[j] + 4 * w);
  }

  BatchOp op_;
  const BatchArgs& args_;
  CallKeys& keys_;
  LaneKernels kernels_;
  LaneMoves moves_;
  std::uint32_t max_words_;
  // The lanes for which key_words_ holds the shared key (key_count 0 or 1)
  // of every lane already; 0 before the first group.
  std::uint32_t shared_lanes_ = 0;
  // The lists, found by n in an open table: a bucket is in use when its bit
  // is set in taken_, and order_ lists the used_ buckets in the order they
  // were taken, so that a call neither clears nor scans the whole table.
  Bucket buckets_[BUCKETS];
  std::uint64_t taken_[BUCKETS / 64] = {};
  std::uint16_t order_[BUCKETS];
  std::uint32_t used_ = 0;
  std::size_t last_ = 0;  // the bucket of the last insert
  std::ptrdiff_t overflow_head_ = END, overflow_tail_ = END;
  // The current run: run_len_ messages of run_n_ words (0 before the first),
  // of which a group takes run_most_.
  std::uint32_t run_n_ = 0, run_most_ = 0, run_len_ = 0;
  Group run_;
  std::uint32_t used_words_ = 0, used_key_words_ = 0;
  // On cache lines: a lane group's rows are 64-byte multiples, so each
  // vector the kernels and moves load or store is one line, where a
  // scratch that the stack's placement left 16 bytes off split every one
  // in two (64 x 1 KiB ran a third slower in such a process).
  alignas(64) std::uint32_t key_words_[4 * MAX_LANES];
  alignas(64) std::uint32_t words_[SCRATCH_WORDS];
};

// A call of fewer messages than a group takes, once its arguments are
// checked: two messages of one word count side by side (run_pair), else
// each message through the one-message code, as a loop of the one-message
// calls runs them, without the set-up of the lanes and their scratch,
// which cost a call of one or two short messages a few percent.
[[gnu::noinline]] std::ptrdiff_t run_few(BatchOp op, const BatchArgs& args, CallKeys& keys) {
  std::ptrdiff_t checked[MIN_LANES - 1];
  for (std::size_t i = 0; i < args.count; ++i)
    checked[i] = keys.valid(i) ? check_message(op, args.msgs[i], args.stride) : BATCH_E_ARG;
  const std::uint32_t n =
      args.count == 2 && checked[0] == 0 && checked[1] == 0 ? word_count(op, args.msgs[0]) : 0;
  if (PAIRS && n >= 2 && word_count(op, args.msgs[1]) == n) {
    run_pair(op, args, keys, 0, 1, n);
    // The frames of run_pair and the cipher, which held key words.
    secure_wipe_stack<KEYED_STACK>();
  } else {
    // As a loop of the one-message calls: the key is derived into k, which
    // is wiped here, and the one-message code wipes the stack below itself.
    CryptKey k;
    for (std::size_t i = 0; i < args.count; ++i) {
      std::ptrdiff_t r = checked[i];
      if (r == 0) r = keyed_message(op, args.msgs[i], keys, i, args.out + i * args.stride, &k);
      args.results[i] = r;
    }
    secure_wipe(&k, sizeof k);
  }
  std::ptrdiff_t refused = 0;
  for (std::size_t i = 0; i < args.count; ++i)
    refused += args.results[i] < 0 ? 1 : 0;
  return refused;
}

// The whole call once its arguments are checked, of at least MIN_LANES
// messages: the messages that no group takes at once through the
// one-message code, the others queued, then run.
[[gnu::noinline]] std::ptrdiff_t run_batch(BatchOp op, const BatchArgs& args, CallKeys& keys,
                                           std::uint32_t cpu) {
  Lanes lanes(op, args, keys, lane_path(cpu));
  bool queued = false;
  CryptKey k;
  for (std::size_t i = 0; i < args.count; ++i) {
    const BatchBuf m = args.msgs[i];
    std::ptrdiff_t r = keys.valid(i) ? check_message(op, m, args.stride) : BATCH_E_ARG;
    if (r == 0) {
      const std::uint32_t n = word_count(op, m);
      if (lanes.takes(n)) {
        lanes.add(i, n, m);
        queued = true;
        continue;
      }
      r = keyed_message(op, m, keys, i, args.out + i * args.stride, &k);
    }
    args.results[i] = r;
  }
  secure_wipe(&k, sizeof k);
  if (queued) lanes.run();
  // The frames of keyed_message and of the groups, which held key words.
  if (lanes.ran()) {
    secure_wipe_stack<LANES_STACK>();
  } else {
    secure_wipe_stack<KEYED_STACK>();
  }
  std::ptrdiff_t refused = 0;
  for (std::size_t i = 0; i < args.count; ++i)
    refused += args.results[i] < 0 ? 1 : 0;
  return refused;
}

}  // namespace

std::ptrdiff_t batch_stride(std::size_t largest) {
  if (largest > CRYPTOR_CIPHERTEXT_MAX) return BATCH_E_ARG;
  if (largest == 0) return 4;
  std::size_t s = (largest + 63) / 64 * 64;
  if (s % 4096 == 0) s += 64;
  // Above 2^31 - 128, on a 32-bit system, the stride is no ptrdiff_t.
  if (s > static_cast<std::size_t>(PTRDIFF_MAX)) return BATCH_E_ARG;
  return static_cast<std::ptrdiff_t>(s);
}

std::ptrdiff_t cryptor_batch_on(BatchOp op, const BatchArgs& args, const CryptKey& default_key,
                                std::uint32_t cpu) {
  if (args.count == 0) return 0;
  if (const std::ptrdiff_t refused = check_call(args); refused < 0) return refused;
  CallKeys keys(args, default_key);
  keys.derive_shared();
  // A shared key of more than 16 bytes went through MD5 there.
  if (args.key_count == 1 && args.keys[0].len > 16) secure_wipe_stack<KEYED_STACK>();
  // Fewer messages than a group takes: no group can form.
  if (args.count < MIN_LANES) return run_few(op, args, keys);
  return run_batch(op, args, keys, cpu);
}

std::ptrdiff_t cryptor_batch(BatchOp op, const BatchArgs& args, const CryptKey& default_key) {
  return cryptor_batch_on(op, args, default_key, cpu_features());
}

}  // namespace cryptor
