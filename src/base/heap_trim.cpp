// Freed heap back to the system; see heap_trim.hpp.
#include "base/heap_trim.hpp"

#include <malloc.h>

namespace app_lib::base {

void return_freed_heap() { ::malloc_trim(0); }

void limit_heap_arenas() { ::mallopt(M_ARENA_MAX, kHeapArenas); }

}  // namespace app_lib::base
