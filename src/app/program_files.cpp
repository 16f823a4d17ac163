/*
 * Reads the replay and guards the files a run writes. CheckOutputPaths compares paths by file
 * identity, and PrepareOutputs then looks at each output through its OutputFile; the caller runs
 * them in that order, so a clash is refused before any output is touched. Most failures come back
 * as false with a finished message in error, which the caller only has to print. MakeFolders and
 * FinishOutput stand apart, one building the save folder and the other closing a stream without
 * losing its first error.
 */
#include "app/program_files.h"

#include <cerrno>
#include <cstring>
#include <unordered_map>

#include "save/record_file.h"
#include "save/settings_file.h"
#include "system/files.h"
#include "system/message_words.h"

namespace hb {
namespace {

std::string SystemError(int error) { return std::strerror(error); }

std::string NotRegular(FileKind kind) {
  const char* what = kind == FileKind::Fifo              ? "a FIFO"
                     : kind == FileKind::Directory       ? "a directory"
                     : kind == FileKind::CharacterDevice ? "a character device"
                     : kind == FileKind::BlockDevice     ? "a block device"
                     : kind == FileKind::Socket          ? "a socket"
                                                         : nullptr;
  // A kind without words of its own still gets a true message.
  if (what == nullptr) return "it is not a regular file";
  return std::string("it is ") + what + ", not a regular file";
}

std::string FolderOf(const std::string& path) {
  const auto slash = LastSeparator(path);
  if (slash == std::string::npos) return ".";
  // A slash at index 0 is kept, so "/a" gives "/" and not an empty path; "out/a" gives "out".
  return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const auto slash = LastSeparator(path);
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool ReadReplayText(const std::string& path, std::string& text, std::string& error) {
  const std::string shown = ShownWord(path);
  InputFile file;
  if (!file.Open(path.c_str())) {
    error = shown + ": cannot open the replay file: " + SystemError(file.Error());
    return false;
  }
  const FileStatus& status = file.Status();
  // The kind comes from the file already opened, so it describes the very file read below.
  if (status.kind != FileKind::Regular) {
    error = shown + ": not a replay: " + NotRegular(status.kind);
    return false;
  }
  const std::string tooLarge = shown + ": not a replay: it is larger than the " +
                               std::to_string(kMaxReplayBytes / (1024 * 1024)) +
                               " MB a replay may be";
  if (status.size > kMaxReplayBytes) {
    error = tooLarge;
    return false;
  }
  // The size is only a hint (a file may grow, or be one of the system's that
  // tell no size): read up to one byte past the limit.
  text.clear();
  // Reserving comes after the size check, so a huge file is refused before memory is set aside for
  // it.
  text.reserve(static_cast<std::size_t>(status.size));
  char chunk[65536];
  for (;;) {
    const std::int64_t n = file.Read(chunk, sizeof chunk);
    if (n < 0) {
      error = shown + ": cannot read the replay file: " + SystemError(file.Error());
      return false;
    }
    if (n == 0) break;
    text.append(chunk, static_cast<std::size_t>(n));
    // Checked again after each chunk because the first check saw only the reported size. Exactly
    // kMaxReplayBytes is still accepted. On failure here text keeps what was read so far.
    if (static_cast<std::int64_t>(text.size()) > kMaxReplayBytes) {
      error = tooLarge;
      return false;
    }
  }
  return true;
}

namespace {

// What names one file: its identity when it is there, else its folder's
// identity and its name, else the path as it is.
std::string FileKey(const std::string& path) {
  // The leading word keeps the three sorts of key apart, and the space between the numbers keeps
  // device 1, file 23 from matching device 12, file 3.
  FileIdentity identity;
  if (IdentityOf(path.c_str(), identity)) {
    return "file " + std::to_string(identity.device) + " " + std::to_string(identity.file);
  }
  // For a file not there yet, "a" and "./a" both have the folder "." and the name "a", so they get
  // one key even though the spellings differ.
  const std::string folder = FolderOf(path);
  if (IdentityOf(folder.c_str(), identity)) {
    return "name " + std::to_string(identity.device) + " " + std::to_string(identity.file) + "/" +
           NameOf(path);
  }
  return "path " + path;
}

}  // namespace

bool SameFile(const std::string& a, const std::string& b) { return FileKey(a) == FileKey(b); }

bool CheckOutputPaths(const CommandLine& line, const std::string* saveDir, std::string& error) {
  // Each file once, with what named it first.
  std::unordered_map<std::string, std::string> named;
  // Six covers the replay, the two saved files, the recording, the trace and the frame log.
  named.reserve(line.screenshots.size() + 6);
  const auto take = [&](const std::string& path, std::string what, bool output) {
    // emplace leaves an earlier entry alone, so at->second is whatever named the file first. With
    // --record a --trace a, the second call reports that --trace names the same file as --record.
    const auto [at, fresh] = named.emplace(FileKey(path), what);
    if (fresh || !output) return true;
    error = what + " names the same file as " + at->second + ": " + ShownWord(path);
    return false;
  };
  // The files to protect go in before the outputs, because only an output that meets an earlier
  // entry is refused. Their results can be ignored: with output false, take returns true.
  if (!line.replayPath.empty()) take(line.replayPath, "the replay", false);
  if (saveDir != nullptr) {
    take(*saveDir + "/" + kRecordFileName, "the saved high scores", false);
    take(*saveDir + "/" + kSettingsFileName, "the saved settings", false);
  }
  if (!line.recordPath.empty() && !take(line.recordPath, "--record", true)) return false;
  if (!line.tracePath.empty() && !take(line.tracePath, "--trace", true)) return false;
  if (!line.frameLogPath.empty() && !take(line.frameLogPath, "--frame-log", true)) return false;
  for (const Screenshot& shot : line.screenshots) {
    // Two screenshots with one path are refused even when their frames differ.
    if (!take(shot.path, "--screenshot " + std::to_string(shot.frame), true)) return false;
  }
  return true;
}

std::string OutputFault(const OutputFile& file) {
  const int error = file.Error();
  // ENXIO is what opening a FIFO that has no reader gives, and EISDIR comes from a folder; for
  // these, and when there is no error number, the file's own cause is used.
  if (error == 0 || error == ENXIO || error == EISDIR) return file.Cause();
  return SystemError(error);
}

bool PrepareOutputs(const CommandLine& line, ProgramOutputs& outputs, std::string& error) {
  const auto prepare = [&](OutputFile& file, const std::string& path, const std::string& what) {
    if (file.Prepare(path.c_str())) return true;
    // The path follows what directly, so each caller ends it with its own separator: a space for
    // most options, a colon after a screenshot's frame number.
    error = what + ShownWord(path) + ": cannot be written: " + OutputFault(file);
    return false;
  };
  if (!line.recordPath.empty() && !prepare(outputs.record, line.recordPath, "--record ")) {
    return false;
  }
  if (!line.tracePath.empty() && !prepare(outputs.trace, line.tracePath, "--trace ")) return false;
  if (!line.frameLogPath.empty() && !prepare(outputs.frameLog, line.frameLogPath, "--frame-log ")) {
    return false;
  }
  // One file per screenshot at the same index as in line.screenshots, which is how the run later
  // pairs them.
  outputs.screenshots = std::make_unique<OutputFile[]>(line.screenshots.size());
  for (std::size_t i = 0; i < line.screenshots.size(); ++i) {
    const Screenshot& shot = line.screenshots[i];
    if (!prepare(outputs.screenshots[i], shot.path,
                 "--screenshot " + std::to_string(shot.frame) + ":")) {
      return false;
    }
  }
  return true;
}

int FinishOutput(std::FILE* file) {
  int error = FlushStream(file);
  // The stream is closed even after a failed flush, but errno is taken only when the flush
  // succeeded, so the first error is the one returned. The caller must not use the stream
  // afterwards unless it is stdout.
  if (file != stdout && std::fclose(file) != 0 && error == 0) error = errno;
  return error;
}

bool MakeFolders(const std::string& folder, std::string& error) {
  if (folder.empty()) {
    error = "no home folder to keep the saved files in";
    return false;
  }
  // Each folder on the way, from the top down, below where the path starts
  // ("/", "C:\", a server's share).
  const std::size_t root = PathRootLength(folder);
  // For "/home/u" the root length is 1, so the passes take "/home" and then, with end at npos, the
  // whole path. The size test below skips a part that is only the root.
  for (std::size_t end = folder.find_first_of(kPathSeparators, root);;
       end = folder.find_first_of(kPathSeparators, end + 1)) {
    const std::string part = folder.substr(0, end);
    int cause = 0;
    if (part.size() > root && !MakeFolder(part.c_str(), cause)) {
      error = ShownWord(part) + ": cannot make the folder: " + SystemError(cause);
      return false;
    }
    if (end == std::string::npos) break;
  }
  // The whole path is looked at once more, so true is returned only when a folder really stands
  // there; anything else under that name is reported as ENOTDIR.
  if (StatusOf(folder.c_str()).kind != FileKind::Directory) {
    error = ShownWord(folder) + ": cannot make the folder: " + SystemError(ENOTDIR);
    return false;
  }
  return true;
}

}  // namespace hb
