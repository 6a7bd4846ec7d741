// Internal to digest/: the block buffer that SHA-1 and SHA-256 share.
#pragma once

#include <cstdint>
#include <cstring>

// absorb_runs puts n bytes into state->block in runs, calling compress the
// moment the block is full (compress hashes it and sets block_len to 0):
// what storing the bytes one at a time leaves, with one copy a run. The
// caller keeps the bit count.
template <class State>
inline void absorb_runs(State* state, const std::uint8_t* data, std::uint32_t n,
                        void (*compress)(State*)) {
  auto used = static_cast<std::uint32_t>(state->block_len);
  while (n >= 64 - used) {
    const std::uint32_t room = 64 - used;
    std::memcpy(state->block + used, data, room);
    compress(state);
    data += room;
    n -= room;
    used = 0;
  }
  std::memcpy(state->block + used, data, n);
  state->block_len = static_cast<std::int32_t>(used + n);
}
