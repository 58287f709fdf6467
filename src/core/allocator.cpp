#include "core/allocator.h"

#include <malloc.h>

namespace vantrel::core {

void TuneAllocator() {
#ifdef M_ARENA_MAX
  mallopt(M_ARENA_MAX, 4);
#endif
  // Setting either limit also stops glibc from raising them on its own.
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);
  mallopt(M_TRIM_THRESHOLD, 4 * 1024 * 1024);
}

void ReleaseFreeMemory() { malloc_trim(0); }

}  // namespace vantrel::core
