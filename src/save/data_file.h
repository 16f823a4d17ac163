// Small binary files of little-endian 32-bit values, read leniently and
// written so that a crash mid-write never loses the old file.
//
// Only regular files are read or replaced: a FIFO, a device or a directory
// in a data file's place is left alone (opened without blocking, never
// written over), and so is a file that is there but cannot be read. A
// symbolic link is followed and its target replaced. Neither call allocates,
// so the game can save in the middle of a frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "system/files.h"

namespace hb {

// What became of a read or a write.
struct DataFileResult {
  bool ok = true;
  bool missing = false;    // a read found no file at all, as before a first save
  const char* cause = "";  // what went wrong, e.g. "it is a FIFO, not a regular file"
  int error = 0;           // the system's error number behind the cause, 0 if none

  // True when the file was read or written.
  operator bool() const { return ok; }
};

// Reads up to `count` values of the file `name` in `dir` into values[];
// values past the end of the file (or in an incomplete last 4 bytes) keep
// what they held. Not ok (and values[] untouched) when the file is missing,
// not a regular file, or cannot be read.
DataFileResult ReadInt32File(const std::string& dir, const char* name, std::int32_t* values,
                             int count);

// Writes the values to a hidden temporary file beside the file (beside a
// symbolic link's target), syncs it, gives it the old file's mode and owner
// and renames it over the file. Not ok, with the file untouched, on any
// failure. (What interrupted saves left behind is removed at start-up, by
// RemoveDataFileLeftovers, never by a save.)
DataFileResult WriteInt32File(const std::string& dir, const char* name, const std::int32_t* values,
                              int count);

// One line on stderr, "hatakebuster: DIR/NAME: WHAT: CAUSE[: system error]",
// for a result that is neither ok nor merely missing; DIR's control
// characters and bytes that are not UTF-8 are shown as \xNN.
void ReportDataFileResult(const std::string& dir, const char* name, const char* what,
                          const DataFileResult& result);

}  // namespace hb
