#include "digest/md5.h"

namespace cryptor {

// The adds are read from the table through a pointer that passed through a
// volatile, so the compiler cannot fold them into immediates. As immediates,
// clang adds them last, after fn, which puts one more add on the chain from
// step to step (1.16 times OpenSSL's time on x86-64, 0.96 this way), and
// 32-bit ARM builds each with two instructions, not one load
// (docs/tuning.md).
void md5_compress(const std::uint8_t* data, std::uint32_t len, Md5State* state) {
  const std::uint32_t* volatile table = md5_detail::ADD;
  md5_detail::blocks(table, data, len, state);
}

}  // namespace cryptor
