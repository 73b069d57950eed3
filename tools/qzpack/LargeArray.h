// Arrays of megabytes that the packer fills once, such as the text and the
// position records. Where the system offers it (Linux's transparent huge
// pages, when the system allows them on request) the largest are backed by
// 2 MiB pages, so that the first touch of each costs one page fault instead
// of 512: in a virtual machine a fault costs microseconds.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <type_traits>

namespace qzpack {

struct LargeArrayFree {
  void operator()(void* memory) const { std::free(memory); }
};

template <typename T>
using LargeArray = std::unique_ptr<T[], LargeArrayFree>;

// At least `bytes` bytes, not initialised; never null (throws std::bad_alloc).
void* AllocateLarge(std::size_t bytes);

template <typename T>
LargeArray<T> MakeLargeArray(std::size_t count) {
  static_assert(std::is_trivially_default_constructible_v<T> && std::is_trivially_destructible_v<T>);
  return LargeArray<T>(static_cast<T*>(AllocateLarge(count * sizeof(T))));
}

}  // namespace qzpack
