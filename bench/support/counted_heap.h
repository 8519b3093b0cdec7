#pragma once
// Every allocation of the benchmark's process counted (counted_heap.cpp replaces the global
// operator new and delete), so that a benchmark can report the most memory its work held at once.
#include <cstddef>

namespace bench {

// Bytes allocated and not yet freed.
size_t heap_in_use();
// The most heap_in_use() has been since the last restart_heap_peak().
size_t heap_peak();
// The peak starts again from what is in use now.
void restart_heap_peak();

}  // namespace bench
