// Memory for key and plaintext bytes: wiped before it is freed, so that no
// copy outlives its use in the process's heap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "base/wipe.h"

namespace cli {
using namespace cryptor;  // the library's C++ API

// WipingAllocator gives a std::vector storage that is wiped whenever it is
// released, on growth as well as at the end.
template <class T>
struct WipingAllocator {
  using value_type = T;
  WipingAllocator() = default;
  template <class U>
  WipingAllocator(const WipingAllocator<U>&) {}
  T* allocate(std::size_t n) { return static_cast<T*>(::operator new(n * sizeof(T))); }
  void deallocate(T* p, std::size_t n) {
    secure_wipe(p, n * sizeof(T));
    ::operator delete(p);
  }
  template <class U>
  bool operator==(const WipingAllocator<U>&) const {
    return true;
  }
};

// SecretBytes holds a key or a piece of plaintext.
using SecretBytes = std::vector<std::uint8_t, WipingAllocator<std::uint8_t>>;

}  // namespace cli
