// Counts calls of the C allocation functions and of operator new and delete
// made by any code in the process while counting is on. The program that links
// counting_allocator.cpp replaces those functions with versions that count
// and forward to glibc's allocator.
#ifndef QUARNELO_NATIVE_BENCH_COUNTING_ALLOCATOR_H
#define QUARNELO_NATIVE_BENCH_COUNTING_ALLOCATOR_H

namespace quarnelo_bench {

struct HeapCounts {
  long malloc_calls = 0;
  long calloc_calls = 0;
  long realloc_calls = 0;
  long aligned_calls = 0;  // aligned_alloc, posix_memalign, memalign, valloc, pvalloc
  long free_calls = 0;
  long new_calls = 0;
  long delete_calls = 0;

  long total() const {
    return malloc_calls + calloc_calls + realloc_calls + aligned_calls +
           free_calls + new_calls + delete_calls;
  }
};

void start_counting();
HeapCounts stop_counting();

}  // namespace quarnelo_bench

#endif
