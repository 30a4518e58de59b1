// Freed heap handed back to the system after large work. A large listing or save builds and
// drops millions of small objects; the allocator keeps their pages for later use, so without
// this the program's resident size stays near its peak long after the work is done.
#pragma once

#include <cstddef>

namespace app_lib::base {

// Work that touched at least this much (a reply, a request body) is large.
inline constexpr std::size_t kLargeWorkBytes = 8u << 20;

// Returns the free pages of every heap arena to the system; takes some milliseconds, so only
// after large work.
void return_freed_heap();

}  // namespace app_lib::base
