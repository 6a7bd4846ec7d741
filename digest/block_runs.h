// Internal to digest/: the block buffer that SHA-1 and SHA-256 share.
#pragma once

#include <cstdint>
#include <cstring>

namespace cryptor {

// absorb_runs puts n bytes into state->block in runs, hashing each block the
// moment it is full: what storing the bytes one at a time leaves, with one
// copy a run. A pending block is filled and hashed in place; whole blocks
// then go to blocks, which copies each into state->block before hashing it
// (see digest/sha_compress.h); the rest waits in block. The caller keeps
// the bit count.
template <class State>
inline void absorb_runs(State* state, const std::uint8_t* data, std::uint32_t n,
                        void (*blocks)(State*, const std::uint8_t*, std::uint32_t)) {
  auto used = static_cast<std::uint32_t>(state->block_len);
  if (used > 0 && n >= 64 - used) {
    const std::uint32_t room = 64 - used;
    std::memcpy(state->block + used, data, room);
    blocks(state, nullptr, 1);
    data += room;
    n -= room;
    used = 0;
  }
  if (used == 0 && n >= 64) {
    blocks(state, data, n / 64);
    data += n / 64 * 64;
    n %= 64;
  }
  std::memcpy(state->block + used, data, n);
  state->block_len = static_cast<std::int32_t>(used + n);
}

}  // namespace cryptor
