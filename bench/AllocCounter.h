// Counts the heap allocations of the whole bench process: the global operator
// new is replaced, and every call raises a counter. Any thread may allocate.
#pragma once

#include <cstdint>

namespace bench {

// Allocations (calls of any operator new) since the process started.
uint64_t AllocationCount();

}  // namespace bench
