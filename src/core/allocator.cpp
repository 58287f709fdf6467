#include "core/allocator.h"

#include <malloc.h>

namespace vantrel::core {

void LimitAllocatorArenas() {
#ifdef M_ARENA_MAX
  mallopt(M_ARENA_MAX, 4);
#endif
}

}  // namespace vantrel::core
