#include "app/program_files.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/message_words.h"

namespace hb {
namespace {

std::string SystemError(int error) { return std::strerror(error); }

std::string NotRegular(mode_t mode) {
  const char* kind = S_ISFIFO(mode)   ? "a FIFO"
                     : S_ISDIR(mode)  ? "a directory"
                     : S_ISCHR(mode)  ? "a character device"
                     : S_ISBLK(mode)  ? "a block device"
                     : S_ISSOCK(mode) ? "a socket"
                                      : nullptr;
  if (kind == nullptr) return "it is not a regular file";
  return std::string("it is ") + kind + ", not a regular file";
}

std::string FolderOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool ReadReplayText(const std::string& path, std::string& text, std::string& error) {
  const std::string shown = ShownWord(path);
  // Without blocking: a FIFO must not hold the program up.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    error = shown + ": cannot open the replay file: " + SystemError(errno);
    return false;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    error = shown + ": cannot read the replay file: " + SystemError(errno);
    ::close(fd);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    error = shown + ": not a replay: " + NotRegular(st.st_mode);
    ::close(fd);
    return false;
  }
  const std::string tooLarge = shown + ": not a replay: it is larger than the " +
                               std::to_string(kMaxReplayBytes / (1024 * 1024)) +
                               " MB a replay may be";
  if (st.st_size > kMaxReplayBytes) {
    error = tooLarge;
    ::close(fd);
    return false;
  }
  // The size is only a hint (a file may grow, or be one of the system's that
  // tell no size): read up to one byte past the limit.
  text.clear();
  text.reserve(static_cast<std::size_t>(st.st_size));
  char chunk[65536];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = shown + ": cannot read the replay file: " + SystemError(errno);
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    text.append(chunk, static_cast<std::size_t>(n));
    if (static_cast<std::int64_t>(text.size()) > kMaxReplayBytes) {
      error = tooLarge;
      ::close(fd);
      return false;
    }
  }
  ::close(fd);
  return true;
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  const bool hasA = ::stat(a.c_str(), &sa) == 0;
  const bool hasB = ::stat(b.c_str(), &sb) == 0;
  if (hasA && hasB) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  if (hasA || hasB) return false;
  // Neither is there yet: the same name in the same folder.
  if (NameOf(a) != NameOf(b)) return false;
  const std::string folderA = FolderOf(a);
  const std::string folderB = FolderOf(b);
  if (::stat(folderA.c_str(), &sa) != 0 || ::stat(folderB.c_str(), &sb) != 0) {
    return folderA == folderB;
  }
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool CanWriteOutput(const std::string& path, std::string& error) {
  const std::string shown = ShownWord(path);
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      error = shown + ": cannot be written: it is a directory";
      return false;
    }
    if (::access(path.c_str(), W_OK) != 0) {
      error = shown + ": cannot be written: " + SystemError(errno);
      return false;
    }
    return true;
  }
  if (errno != ENOENT) {
    error = shown + ": cannot be written: " + SystemError(errno);
    return false;
  }
  const std::string folder = FolderOf(path);
  if (::stat(folder.c_str(), &st) != 0) {
    error = shown + ": cannot be written: " + SystemError(errno);
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    error = shown + ": cannot be written: " + SystemError(ENOTDIR);
    return false;
  }
  if (::access(folder.c_str(), W_OK | X_OK) != 0) {
    error = shown + ": cannot be written: " + SystemError(errno);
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

std::string DataHomeFolder() {
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  if (dataHome != nullptr && dataHome[0] == '/') return std::string(dataHome) + "/hatakebuster";
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] != '/') {
    const struct passwd* user = ::getpwuid(::getuid());
    home = user != nullptr ? user->pw_dir : nullptr;
  }
  if (home == nullptr || home[0] != '/') return {};
  return std::string(home) + "/.local/share/hatakebuster";
}

bool MakeFolders(const std::string& folder, std::string& error) {
  if (folder.empty()) {
    error = "no home folder to keep the saved files in";
    return false;
  }
  // Each folder on the way, from the top down.
  for (std::size_t end = folder.find('/', 1);; end = folder.find('/', end + 1)) {
    const std::string part = folder.substr(0, end);
    if (!part.empty() && ::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
      error = ShownWord(part) + ": cannot make the folder: " + SystemError(errno);
      return false;
    }
    if (end == std::string::npos) break;
  }
  struct stat st;
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    error = ShownWord(folder) + ": cannot make the folder: " + SystemError(ENOTDIR);
    return false;
  }
  return true;
}

}  // namespace hb
