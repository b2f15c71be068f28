// Counts the heap allocations of the calling thread while counting is on.
// counting_allocator.cpp replaces malloc, calloc, realloc, the aligned
// allocators and every operator new of this executable; all of them forward
// to the C library's allocator.
#pragma once

#include <cstddef>

namespace mvprot::test {

void start_counting_allocations();
// Stops counting and returns the allocations made on this thread since the
// start.
std::size_t stop_counting_allocations();

}  // namespace mvprot::test
