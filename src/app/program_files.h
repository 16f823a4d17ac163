// The program's own files: the replay it reads, the outputs it writes (the
// recording, the trace, screenshots, the frame log and the stats) and the
// folder a launch from the desktop's menu keeps the saved files in.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "app/command_line.h"
#include "system/files.h"

namespace hb {

// The largest replay read; a whole day of play recorded is a few MB.
inline constexpr std::int64_t kMaxReplayBytes = 64 * 1024 * 1024;

// Reads a replay file whole: a regular file of at most kMaxReplayBytes,
// opened without blocking. False with "PATH: what went wrong" in error.
bool ReadReplayText(const std::string& path, std::string& text, std::string& error);

// Whether two paths name one file: the same file, or the same place in the
// same folder for a file that is not there yet.
bool SameFile(const std::string& a, const std::string& b);

// Refuses, before anything runs, outputs that would destroy the replay, the
// saved files of the folder the run saves in (`saveDir`, nullptr for a run
// that keeps none) or each other (two of them naming one file). Linear in
// the number of outputs. False with the fault in error.
bool CheckOutputPaths(const CommandLine& line, const std::string* saveDir, std::string& error);

// Every output of a run, looked at before it starts: the recording, the
// trace, the frame log and one file for each screenshot, in the order of the
// command line.
struct ProgramOutputs {
  OutputFile record;
  OutputFile trace;
  OutputFile frameLog;
  std::unique_ptr<OutputFile[]> screenshots;
};

// Looks at every output the command line names (OutputFile::Prepare): a
// FIFO that no program reads, a folder, a file that cannot be written or
// one in a folder that is not there is refused. False with "--OPTION PATH:
// why not" in error.
bool PrepareOutputs(const CommandLine& line, ProgramOutputs& outputs, std::string& error);

// The words for an output that cannot be written: OutputFile's own cause
// where it tells more than the system's error, else the system's.
std::string OutputFault(const OutputFile& file);

// Flushes an output (and closes it, unless it is stdout); 0 when everything
// written to it arrived, else the system's error number (EIO when the
// system gave none).
int FinishOutput(std::FILE* file);

// Makes a folder and the folders above it that are missing, private to the
// user as data folders are. False with "FOLDER: why not" in error.
bool MakeFolders(const std::string& folder, std::string& error);

}  // namespace hb
