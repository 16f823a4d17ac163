// Small binary files of little-endian 32-bit values, read leniently and
// written so that a crash mid-write never loses the old file.
#pragma once

#include <cstdint>
#include <string>

namespace hb {

// Reads up to `count` values into values[]; values past the end of the file
// (or in an incomplete last 4 bytes) keep what they held. False when the file
// cannot be opened.
bool ReadInt32File(const std::string& path, std::int32_t* values, int count);

// Writes the values to a temporary file beside `path`, syncs it and renames it
// over `path`. False, with `path` untouched, on any failure.
bool WriteInt32File(const std::string& path, const std::int32_t* values, int count);

}  // namespace hb
