// Paths built on the stack, so that saving a file allocates nothing.
#pragma once

#include <cstddef>

namespace hb {

// The longest path a saved file may have, in bytes of UTF-8.
inline constexpr std::size_t kPathCapacity = 4096;

struct PathBuffer {
  char text[kPathCapacity];
};

// a + b + c + d into out; false when it does not fit.
bool JoinPath(PathBuffer& out, const char* a, const char* b, const char* c, const char* d = "");

// The folder part of a path ("." when there is none) and the name part,
// split at the last folder separator (kPathSeparators).
void SplitPath(const char* path, PathBuffer& folder, const char*& name);

}  // namespace hb
