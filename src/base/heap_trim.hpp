// Freed heap handed back to the system after large work, and few heaps to keep it in. A large
// listing or save builds and drops millions of small objects; the allocator keeps their pages
// for later use, so without this the program's resident size stays near its peak long after
// the work is done.
#pragma once

#include <cstddef>

namespace app_lib::base {

// Work that touched at least this much (a reply, a request body) is large.
inline constexpr std::size_t kLargeWorkBytes = 8u << 20;

// Returns the free pages of every heap arena to the system; takes some milliseconds, so only
// after large work.
void return_freed_heap();

// Heaps the allocator may keep: by default one more for each thread that meets a busy one, up
// to eight per core, and each keeps what was freed in it. Many threads (the runtime's, the
// blocking pool's, the connector's) would otherwise hold tens of MiB between them once their
// work is done. Called first thing, before any thread starts.
inline constexpr int kHeapArenas = 2;
void limit_heap_arenas();

}  // namespace app_lib::base
