#include "app/program_files.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "app/message_words.h"
#include "system/files.h"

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
  if (what == nullptr) return "it is not a regular file";
  return std::string("it is ") + what + ", not a regular file";
}

std::string FolderOf(const std::string& path) {
  const auto slash = LastSeparator(path);
  if (slash == std::string::npos) return ".";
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
    if (static_cast<std::int64_t>(text.size()) > kMaxReplayBytes) {
      error = tooLarge;
      return false;
    }
  }
  return true;
}

bool SameFile(const std::string& a, const std::string& b) {
  FileIdentity ia, ib;
  const bool hasA = IdentityOf(a.c_str(), ia);
  const bool hasB = IdentityOf(b.c_str(), ib);
  if (hasA && hasB) return ia == ib;
  if (hasA || hasB) return false;
  // Neither is there yet: the same name in the same folder.
  if (NameOf(a) != NameOf(b)) return false;
  const std::string folderA = FolderOf(a);
  const std::string folderB = FolderOf(b);
  if (!IdentityOf(folderA.c_str(), ia) || !IdentityOf(folderB.c_str(), ib)) {
    return folderA == folderB;
  }
  return ia == ib;
}

bool CanWriteOutput(const std::string& path, std::string& error) {
  const std::string shown = ShownWord(path);
  int cause = 0;
  const FileStatus status = StatusOf(path.c_str());
  if (status.kind != FileKind::Missing) {
    if (status.kind == FileKind::Directory) {
      error = shown + ": cannot be written: it is a directory";
      return false;
    }
    if (!CanWrite(path.c_str(), cause)) {
      error = shown + ": cannot be written: " + SystemError(cause);
      return false;
    }
    return true;
  }
  if (status.error != ENOENT) {
    error = shown + ": cannot be written: " + SystemError(status.error);
    return false;
  }
  const std::string folder = FolderOf(path);
  const FileStatus folderStatus = StatusOf(folder.c_str());
  if (folderStatus.kind == FileKind::Missing) {
    error = shown + ": cannot be written: " + SystemError(folderStatus.error);
    return false;
  }
  if (folderStatus.kind != FileKind::Directory) {
    error = shown + ": cannot be written: " + SystemError(ENOTDIR);
    return false;
  }
  if (!CanWrite(folder.c_str(), cause)) {
    error = shown + ": cannot be written: " + SystemError(cause);
    return false;
  }
  return true;
}

bool CheckOutputPaths(const CommandLine& line, std::string& error) {
  struct Named {
    std::string what;
    const std::string* path;
  };
  std::vector<Named> files;
  if (!line.replayPath.empty()) files.push_back({"the replay", &line.replayPath});
  if (!line.recordPath.empty()) files.push_back({"--record", &line.recordPath});
  if (!line.tracePath.empty()) files.push_back({"--trace", &line.tracePath});
  for (const Screenshot& shot : line.screenshots) {
    files.push_back({"--screenshot " + std::to_string(shot.frame), &shot.path});
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    for (std::size_t j = i + 1; j < files.size(); ++j) {
      if (!SameFile(*files[i].path, *files[j].path)) continue;
      error = files[j].what + " names the same file as " + files[i].what + ": " +
              ShownWord(*files[j].path);
      return false;
    }
  }
  if (!line.recordPath.empty() && !CanWriteOutput(line.recordPath, error)) {
    error = "--record " + error;
    return false;
  }
  for (const Screenshot& shot : line.screenshots) {
    if (!CanWriteOutput(shot.path, error)) {
      error = "--screenshot " + std::to_string(shot.frame) + ":" + error;
      return false;
    }
  }
  return true;
}

int FinishOutput(std::FILE* file) {
  int error = 0;
  if (std::fflush(file) != 0) error = errno;
  if (error == 0 && std::ferror(file)) error = EIO;  // an earlier write failed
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
  if (StatusOf(folder.c_str()).kind != FileKind::Directory) {
    error = ShownWord(folder) + ": cannot make the folder: " + SystemError(ENOTDIR);
    return false;
  }
  return true;
}

}  // namespace hb
