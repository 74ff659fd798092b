#include "base/memory_tuning.h"

#include <cstdlib>  // defines __GLIBC__ on glibc systems

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "base/log.h"

namespace pipsim {

void KeepFreedMemoryForReuse() {
#if defined(__GLIBC__)
  // A series of four million bars (32 MB) still comes from the heap; a price history of millions of
  // bars is mapped on its own and given back whole when it is closed.
  constexpr int kHeapBlocksUpTo = 32 << 20;
  constexpr int kKeptFree = 128 << 20;
  if (mallopt(M_MMAP_THRESHOLD, kHeapBlocksUpTo) != 1 ||
      mallopt(M_TRIM_THRESHOLD, kKeptFree) != 1) {
    Log::Write(
        "warning: the allocator kept its defaults; large series are mapped afresh each time");
  }
#endif
}

}  // namespace pipsim
