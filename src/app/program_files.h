// The program's own files: the replay it reads, the outputs it writes (the
// recording, the trace, screenshots and the stats) and the folder a launch
// from the desktop's menu keeps the saved files in.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "app/command_line.h"

namespace hb {

// The largest replay read; a whole day of play recorded is a few MB.
inline constexpr std::int64_t kMaxReplayBytes = 64 * 1024 * 1024;

// Reads a replay file whole: a regular file of at most kMaxReplayBytes,
// opened without blocking. False with "PATH: what went wrong" in error.
bool ReadReplayText(const std::string& path, std::string& text, std::string& error);

// Whether two paths name one file: the same file, or the same place in the
// same folder for a file that is not there yet.
bool SameFile(const std::string& a, const std::string& b);

// Whether an output can be written at path: not a folder, and in a folder
// that is there and writable. False with "PATH: why not" in error.
bool CanWriteOutput(const std::string& path, std::string& error);

// Refuses, before anything runs, outputs that would destroy the replay or
// each other (two of them naming one file) and a recording or screenshot
// that could not be written. False with the fault in error.
bool CheckOutputPaths(const CommandLine& line, std::string& error);

// Flushes an output (and closes it, unless it is stdout); 0 when everything
// written to it arrived, else the system's error number (EIO when the
// system gave none).
int FinishOutput(std::FILE* file);

// Makes a folder and the folders above it that are missing, private to the
// user as data folders are. False with "FOLDER: why not" in error.
bool MakeFolders(const std::string& folder, std::string& error);

}  // namespace hb
