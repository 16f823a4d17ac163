// Counts every heap allocation of the process: malloc, calloc, realloc and
// the aligned ones, made by the game, SDL or any library. Linking
// alloc_counter.cpp into a program puts these in place of the C library's
// own functions (which they then call). Not for sanitizer builds, whose
// allocators take their place the same way.
#pragma once

namespace hb::bench {

// Allocations so far, on every thread.
long AllocationCount();

// The call stacks of the next `count` allocations are printed on stderr
// (0: none).
void ShowAllocationStacks(int count);

}  // namespace hb::bench
