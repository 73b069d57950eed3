// Stands in for the system's large-page allocation: on Linux, memory aligned
// to 2 MiB and marked for transparent huge pages; elsewhere plain malloc.
#include "tools/qzpack/LargeArray.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace qzpack {

void* AllocateLarge(std::size_t bytes) {
  void* memory = nullptr;
#if defined(__linux__)
  // A huge page is cleared whole on its first touch, by the one thread that
  // touches it first while the others touching it wait; small pages are
  // cleared in parallel by the threads that touch them. Measured on a
  // virtual machine of 16 cores, huge pages are worth it only for arrays of
  // several megabytes (the tables of a 16 MiB input), and cost a tenth of
  // the time on an input of a megabyte.
  constexpr std::size_t kHugePage = std::size_t{2} << 20;
  if (bytes >= 4 * kHugePage) {
    const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    memory = std::aligned_alloc(kHugePage, rounded);
    // Only a hint: without huge pages the memory is still there, in small pages.
    if (memory) madvise(memory, rounded, MADV_HUGEPAGE);
  }
#endif
  if (!memory) memory = std::malloc(bytes == 0 ? 1 : bytes);
  if (!memory) throw std::bad_alloc();
  return memory;
}

}  // namespace qzpack
