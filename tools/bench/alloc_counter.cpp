/*
 * Replaces the heap functions with wrappers that call Count and then pass the request to glibc's
 * __libc_ entry points. Calling the plain names there would come straight back to the wrappers.
 * Counting happens before the request, so failed ones count too, and a realloc counts even when
 * the block stays in place.
 */
#include "alloc_counter.h"

#include <execinfo.h>

#include <atomic>
#include <cstddef>
#include <cstdio>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* p);
}

namespace {

std::atomic<long> allocations{0};
std::atomic<int> stacksToShow{0};
thread_local bool showing = false;

void Count() {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (stacksToShow.load(std::memory_order_relaxed) > 0 && !showing) {
    showing = true;  // backtrace may allocate itself
    stacksToShow.fetch_sub(1);
    void* frames[24];
    const int depth = backtrace(frames, 24);
    std::fputs("--- allocation:\n", stderr);
    // Leaves out Count's own frame. This variant writes straight to the descriptor (2 is stderr)
    // and needs no heap for the strings.
    backtrace_symbols_fd(frames + 1, depth - 1, 2);
    showing = false;
  }
}

}  // namespace

namespace hb::bench {

long AllocationCount() { return allocations.load(std::memory_order_relaxed); }
void ShowAllocationStacks(int count) { stacksToShow.store(count); }

}  // namespace hb::bench

extern "C" {
void* malloc(std::size_t size) {
  Count();
  return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
  Count();
  return __libc_calloc(count, size);
}
void* realloc(void* p, std::size_t size) {
  Count();
  return __libc_realloc(p, size);
}
void* memalign(std::size_t alignment, std::size_t size) {
  Count();
  return __libc_memalign(alignment, size);
}
// Goes through memalign above, which does the counting, so one request counts once.
void* aligned_alloc(std::size_t alignment, std::size_t size) { return memalign(alignment, size); }
int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
  void* p = memalign(alignment, size);
  if (p == nullptr) return 12;  // ENOMEM
  *out = p;
  return 0;
}
void free(void* p) { __libc_free(p); }
}
