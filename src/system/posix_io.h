// Writing on POSIX systems, shared by the file calls and their tests.
#pragma once

#include <cstddef>

namespace hb {

// Writes all of data to fd, going on after a signal interrupts a write;
// nullptr when done, else what went wrong (with the system's error number in
// error, 0 when it gave none).
const char* WriteAllBytes(int fd, const void* data, std::size_t size, int& error);

}  // namespace hb
