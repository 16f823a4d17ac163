// What the two data-file targets share: a private folder for the file, and
// the bytes a table of 32-bit values is written as.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace hb::fuzz {

inline void Require(bool holds) {
  if (!holds) std::abort();
}

// A folder of this process's own, in memory where the system has one (the
// saves sync every file they write).
inline const std::string& Folder() {
  static const std::string folder = [] {
    std::string pattern = (access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp");
    pattern += "/hb_fuzz_XXXXXX";
    Require(mkdtemp(pattern.data()) != nullptr);
    return pattern;
  }();
  static const bool removedAtExit = std::atexit([] {
                                      std::error_code ignored;
                                      std::filesystem::remove_all(Folder(), ignored);
                                    }) == 0;
  (void)removedAtExit;
  return folder;
}

inline void WriteFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  Require(file != nullptr);
  Require(size == 0 || std::fwrite(data, 1, size, file) == size);
  Require(std::fclose(file) == 0);
}

inline std::vector<std::uint8_t> ReadFile(const std::string& path) {
  std::vector<std::uint8_t> bytes;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  Require(file != nullptr);
  for (int c; (c = std::fgetc(file)) != EOF;) bytes.push_back(static_cast<std::uint8_t>(c));
  std::fclose(file);
  return bytes;
}

inline std::int32_t LittleEndianAt(const std::uint8_t* data, std::size_t i) {
  std::uint32_t bits = 0;
  for (int b = 0; b < 4; ++b) bits |= static_cast<std::uint32_t>(data[4 * i + b]) << (8 * b);
  return static_cast<std::int32_t>(bits);
}

// The values the file holds where it has them, the start values elsewhere.
inline std::vector<std::int32_t> Expected(const std::uint8_t* data, std::size_t size,
                                          const std::vector<std::int32_t>& start) {
  std::vector<std::int32_t> values = start;
  for (std::size_t i = 0; i < values.size() && 4 * i + 4 <= size; ++i) {
    values[i] = LittleEndianAt(data, i);
  }
  return values;
}

inline std::vector<std::uint8_t> Encoded(const std::vector<std::int32_t>& values) {
  std::vector<std::uint8_t> bytes;
  for (const std::int32_t v : values) {
    const auto bits = static_cast<std::uint32_t>(v);
    for (int b = 0; b < 4; ++b) bytes.push_back(static_cast<std::uint8_t>(bits >> (8 * b)));
  }
  return bytes;
}

}  // namespace hb::fuzz
