/*
 * Puts counting versions in place of the C allocation functions and the global operator new and
 * delete, each raising a counter for its kind while a flag is set and then forwarding to glibc.
 * start_counting and stop_counting bracket the measured code and share the flag and the counters
 * with the replacements. The operators forward straight to the __libc_ functions, not to malloc
 * and free here, so a new adds to new_calls without also adding to malloc_calls.
 */
#include "counting_allocator.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

// glibc's own entry points, which its malloc, free etc. are aliases of.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void* __libc_valloc(size_t size);
void* __libc_pvalloc(size_t size);
void __libc_free(void* pointer);
}

namespace {

// KINDS comes last, so its value is the number of kinds before it and sizes counts; a new kind
// goes in front of it.
enum Kind { MALLOC, CALLOC, REALLOC, ALIGNED, FREE, NEW, DELETE, KINDS };

// Plain counters and flag: the program has one thread while it counts, and
// anything fancier could itself allocate.
volatile bool counting = false;
long counts[KINDS];

// Runs before the request is forwarded, so a request that then fails is counted as well.
inline void note(Kind kind) {
  if (counting) counts[kind]++;
}

// True for powers of two, which have a single 1 bit: 8 & 7 is 0, but 12 & 11 is 8. Zero needs its
// own test because it would pass the second one.
bool valid_alignment(size_t alignment) {
  return alignment != 0 && (alignment & (alignment - 1)) == 0;
}

// A request for 0 bytes becomes 1 byte, because operator new must return a non-null pointer even
// then, while malloc(0) is allowed to return null, which would look like a failure here.
void* new_or_throw(size_t size) {
  void* p = __libc_malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

void* new_aligned_or_throw(size_t size, std::align_val_t alignment) {
  void* p = __libc_memalign(static_cast<size_t>(alignment), size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

}  // namespace

namespace quarnelo_bench {

void start_counting() {
  for (long& count : counts) count = 0;
  // Set after the counters are cleared, so that the count starts from zero.
  counting = true;
}

HeapCounts stop_counting() {
  // Cleared before the counters are copied, so nothing allocated from here on changes the result.
  counting = false;
  HeapCounts result;
  result.malloc_calls = counts[MALLOC];
  result.calloc_calls = counts[CALLOC];
  result.realloc_calls = counts[REALLOC];
  result.aligned_calls = counts[ALIGNED];
  result.free_calls = counts[FREE];
  result.new_calls = counts[NEW];
  result.delete_calls = counts[DELETE];
  return result;
}

}  // namespace quarnelo_bench

extern "C" {

void* malloc(size_t size) noexcept {
  note(MALLOC);
  return __libc_malloc(size);
}

void* calloc(size_t count, size_t size) noexcept {
  note(CALLOC);
  return __libc_calloc(count, size);
}

void* realloc(void* pointer, size_t size) noexcept {
  note(REALLOC);
  return __libc_realloc(pointer, size);
}

// Counted as a realloc. The division finds a product that would wrap: with 64-bit sizes and size
// 16 the limit is 2^60 - 1, so a count of 2^60 is refused instead of becoming a request for 0
// bytes. The old block is left as it was in that case.
void* reallocarray(void* pointer, size_t count, size_t size) noexcept {
  note(REALLOC);
  if (size != 0 && count > SIZE_MAX / size) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_realloc(pointer, count * size);
}

// A call with a null pointer is counted too, so free_calls can exceed the number of blocks
// released.
void free(void* pointer) noexcept {
  note(FREE);
  __libc_free(pointer);
}

void* aligned_alloc(size_t alignment, size_t size) noexcept {
  note(ALIGNED);
  return __libc_memalign(alignment, size);
}

void* memalign(size_t alignment, size_t size) noexcept {
  note(ALIGNED);
  return __libc_memalign(alignment, size);
}

// Reports failure through the return value and writes *result only on success. The alignment must
// be a power of two and a multiple of the pointer size: with 8-byte pointers 4 is refused and 16
// accepted.
int posix_memalign(void** result, size_t alignment, size_t size) noexcept {
  note(ALIGNED);
  if (!valid_alignment(alignment) || alignment % sizeof(void*) != 0) return EINVAL;
  void* p = __libc_memalign(alignment, size);
  if (p == nullptr) return ENOMEM;
  *result = p;
  return 0;
}

void* valloc(size_t size) noexcept {
  note(ALIGNED);
  return __libc_valloc(size);
}

void* pvalloc(size_t size) noexcept {
  note(ALIGNED);
  return __libc_pvalloc(size);
}

}  // extern "C"

void* operator new(size_t size) {
  note(NEW);
  return new_or_throw(size);
}
void* operator new[](size_t size) {
  note(NEW);
  return new_or_throw(size);
}
// The nothrow forms call glibc directly instead of new_or_throw, since they must hand a null
// pointer back to the caller.
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  note(NEW);
  return __libc_malloc(size == 0 ? 1 : size);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  note(NEW);
  return __libc_malloc(size == 0 ? 1 : size);
}
void* operator new(size_t size, std::align_val_t alignment) {
  note(NEW);
  return new_aligned_or_throw(size, alignment);
}
void* operator new[](size_t size, std::align_val_t alignment) {
  note(NEW);
  return new_aligned_or_throw(size, alignment);
}
void* operator new(size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  note(NEW);
  return __libc_memalign(static_cast<size_t>(alignment), size == 0 ? 1 : size);
}
void* operator new[](size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  note(NEW);
  return __libc_memalign(static_cast<size_t>(alignment), size == 0 ? 1 : size);
}

// The delete forms can share __libc_free because it releases blocks from both __libc_malloc and
// __libc_memalign; the size and alignment arguments of the other overloads are not needed for
// that.
void operator delete(void* pointer) noexcept {
  note(DELETE);
  __libc_free(pointer);
}
void operator delete[](void* pointer) noexcept {
  note(DELETE);
  __libc_free(pointer);
}
void operator delete(void* pointer, size_t) noexcept {
  note(DELETE);
  __libc_free(pointer);
}
void operator delete[](void* pointer, size_t) noexcept {
  note(DELETE);
  __libc_free(pointer);
}
void operator delete(void* pointer, const std::nothrow_t&) noexcept {
  note(DELETE);
  __libc_free(pointer);
}
void operator delete[](void* pointer, const std::nothrow_t&) noexcept {
  note(DELETE);
  __libc_free(pointer);
}
void operator delete(void* pointer, std::align_val_t) noexcept {
  note(DELETE);
  __libc_free(pointer);
}
void operator delete[](void* pointer, std::align_val_t) noexcept {
  note(DELETE);
  __libc_free(pointer);
}
void operator delete(void* pointer, size_t, std::align_val_t) noexcept {
  note(DELETE);
  __libc_free(pointer);
}
void operator delete[](void* pointer, size_t, std::align_val_t) noexcept {
  note(DELETE);
  __libc_free(pointer);
}
void operator delete(void* pointer, std::align_val_t, const std::nothrow_t&) noexcept {
  note(DELETE);
  __libc_free(pointer);
}
void operator delete[](void* pointer, std::align_val_t, const std::nothrow_t&) noexcept {
  note(DELETE);
  __libc_free(pointer);
}
