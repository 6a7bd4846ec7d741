// Many messages of the cryptor format in one call: the frame of
// cryptor/cryptor.h over each message, with the messages of one word count
// run side by side in the vector lanes where the CPU has them
// (cryptor/xxtea_lanes.h) and the others one at a time. The results are the
// one-message results, byte for byte, whatever path a message takes.
//
// These are the functions behind the C API's batch calls
// (include/libcryptor.h), which state the contract; the C++ form differs
// only in taking the default key as an argument (default_cipher_key of
// cryptor/default_key.h, in the library and the command) and, in
// cryptor_batch_on, the CPU bits to choose the path by. Lengths are size_t
// and the per-message results and refusals are the C API's codes, so the C
// API passes its arrays through unchanged.
#pragma once

#include "base/cxx20.h"

#include <cstddef>
#include <cstdint>

#include "cryptor/cryptor.h"

namespace cryptor {

// The codes of the per-message results and of the calls' refusals: those
// of the C API, CRYPTOR_E_ARG to CRYPTOR_E_FRAME.
inline constexpr std::ptrdiff_t BATCH_E_ARG = -1;
inline constexpr std::ptrdiff_t BATCH_E_SPACE = -2;
inline constexpr std::ptrdiff_t BATCH_E_LENGTH = -3;
inline constexpr std::ptrdiff_t BATCH_E_FRAME = -4;

// How many distinct keys of more than 16 bytes one call hashes once each.
inline constexpr std::size_t BATCH_HASHED_KEYS = 64;

// BatchBuf names len bytes at data; the C API's cryptor_buf has its layout.
struct BatchBuf {
  const std::uint8_t* data;
  std::size_t len;
};

enum class BatchOp { encrypt, decrypt_strict, decrypt_lenient };

// A batch call's arguments, as the C API's batch calls take them: count
// messages, key_count keys (0, 1 or count), the output area of out_cap
// bytes cut in slots of stride bytes, and count results.
struct BatchArgs {
  const BatchBuf* msgs;
  std::size_t count;
  const BatchBuf* keys;
  std::size_t key_count;
  std::uint8_t* out;
  std::size_t out_cap;
  std::size_t stride;
  std::ptrdiff_t* results;
};

// batch_stride returns the stride for outputs of at most largest bytes:
// largest rounded up to a multiple of 64, plus 64 when that is a multiple of
// 4096 (4 for a largest of 0); BATCH_E_ARG above the longest ciphertext
// (CRYPTOR_CIPHERTEXT_MAX of libcryptor.h), or when the stride is above
// PTRDIFF_MAX (a 32-bit system).
[[nodiscard]] std::ptrdiff_t batch_stride(std::size_t largest);

// cryptor_batch runs op over the batch of args, with default_key as the
// cipher key of a null key of length 0, on the vector path that
// cpu_features() picks. It returns the number of messages refused, or a
// refusal of the whole call (BATCH_E_ARG, BATCH_E_SPACE) with nothing
// written, as the C API's batch calls say.
[[nodiscard]] std::ptrdiff_t cryptor_batch(BatchOp op, const BatchArgs& args,
                                           const CryptKey& default_key);

// cryptor_batch_on is cryptor_batch on the paths that the capability bits
// cpu allow (CPU_AVX2, CPU_AVX512F, CPU_NEON of digest/cpu_features.h; 0:
// the one-message code alone), so that a test can force each path. The
// caller must not name a bit that the running CPU lacks.
[[nodiscard]] std::ptrdiff_t cryptor_batch_on(BatchOp op, const BatchArgs& args,
                                              const CryptKey& default_key, std::uint32_t cpu);

}  // namespace cryptor
