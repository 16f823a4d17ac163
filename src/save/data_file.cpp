#include "save/data_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace hb {
namespace {

// The longest path a data file may have; paths are built on the stack so
// that a save allocates nothing.
constexpr std::size_t kPathCapacity = 4096;
// Enough bytes for any of the game's data files.
constexpr int kMaxValues = 16;
// How many symbolic links a save follows before it gives up.
constexpr int kMaxLinks = 40;
// mkstemp's six random characters.
constexpr int kTemporaryLetters = 6;

struct PathBuffer {
  char text[kPathCapacity];
};

DataFileResult Failure(const char* cause, int error = 0) {
  DataFileResult result;
  result.ok = false;
  result.cause = cause;
  result.error = error;
  return result;
}

// a + b + c + d into out; false when it does not fit.
bool Join(PathBuffer& out, const char* a, const char* b, const char* c, const char* d = "") {
  const int n = std::snprintf(out.text, sizeof out.text, "%s%s%s%s", a, b, c, d);
  return n >= 0 && static_cast<std::size_t>(n) < sizeof out.text;
}

void PutLittleEndian(std::uint8_t* out, std::int32_t value) {
  const auto bits = static_cast<std::uint32_t>(value);
  for (int b = 0; b < 4; ++b) out[b] = static_cast<std::uint8_t>(bits >> (8 * b));
}

std::int32_t GetLittleEndian(const std::uint8_t* in) {
  std::uint32_t bits = 0;
  for (int b = 0; b < 4; ++b) bits |= static_cast<std::uint32_t>(in[b]) << (8 * b);
  return static_cast<std::int32_t>(bits);
}

const char* NotRegularCause(mode_t mode) {
  if (S_ISFIFO(mode)) return "it is a FIFO, not a regular file";
  if (S_ISDIR(mode)) return "it is a directory, not a regular file";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "it is a device, not a regular file";
  if (S_ISSOCK(mode)) return "it is a socket, not a regular file";
  return "it is not a regular file";
}

const char* NotReplacedCause(mode_t mode) {
  if (S_ISFIFO(mode)) return "it is a FIFO, not a regular file, and is left as it is";
  if (S_ISDIR(mode)) return "it is a directory, not a regular file, and is left as it is";
  if (S_ISCHR(mode) || S_ISBLK(mode)) {
    return "it is a device, not a regular file, and is left as it is";
  }
  if (S_ISSOCK(mode)) return "it is a socket, not a regular file, and is left as it is";
  return "it is not a regular file and is left as it is";
}

mode_t CurrentUmask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// The folder part of a path ("." when there is none) and the name part.
void SplitPath(const char* path, PathBuffer& folder, const char*& name) {
  const char* slash = std::strrchr(path, '/');
  if (slash == nullptr) {
    std::strcpy(folder.text, ".");
    name = path;
    return;
  }
  const std::size_t length = slash == path ? 1 : static_cast<std::size_t>(slash - path);
  std::memcpy(folder.text, path, length);
  folder.text[length] = '\0';
  name = slash + 1;
}

// Follows `path` through symbolic links to the file a save replaces; a link
// that points at nothing gives the name it points to. False with `error`
// set when the links cannot be followed.
bool FollowLinks(const char* path, PathBuffer& out, int& error) {
  std::strcpy(out.text, path);
  for (int hop = 0; hop < kMaxLinks; ++hop) {
    struct stat st;
    if (::lstat(out.text, &st) != 0) {
      if (errno == ENOENT) return true;
      error = errno;
      return false;
    }
    if (!S_ISLNK(st.st_mode)) return true;
    PathBuffer link;
    const ssize_t n = ::readlink(out.text, link.text, sizeof link.text - 1);
    if (n < 0) {
      error = errno;
      return false;
    }
    link.text[n] = '\0';
    if (link.text[0] == '/') {
      std::strcpy(out.text, link.text);
      continue;
    }
    PathBuffer folder;
    const char* name = nullptr;
    SplitPath(out.text, folder, name);
    if (!Join(out, folder.text, "/", link.text)) {
      error = ENAMETOOLONG;
      return false;
    }
  }
  error = ELOOP;
  return false;
}

bool IsTemporaryLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Removes a leftover temporary file unless it is not ours or another game's
// save is still writing it (that save holds a lock on it).
void RemoveIfUnused(int folder, const char* entry, off_t largest) {
  const int fd = ::openat(folder, entry, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return;
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
      st.st_size <= largest && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
    struct stat now;
    if (::fstatat(folder, entry, &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == st.st_dev &&
        now.st_ino == st.st_ino) {
      ::unlinkat(folder, entry, 0);
    }
  }
  ::close(fd);
}

void RemoveLeftovers(const char* folderPath, const char* name, off_t largest) {
  const int folder = ::open(folderPath, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return;
  alignas(8) char entries[4096];
  for (;;) {
    const ssize_t n = ::getdents64(folder, entries, sizeof entries);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    for (ssize_t at = 0; at < n;) {
      const auto* entry = reinterpret_cast<const struct dirent64*>(entries + at);
      if (IsLeftoverName(entry->d_name, name)) RemoveIfUnused(folder, entry->d_name, largest);
      at += entry->d_reclen;
    }
  }
  ::close(folder);
}

// Control characters in a message are shown as '?', so that it stays one
// line whatever a path holds.
void MakePrintable(char* text) {
  for (char* p = text; *p != '\0'; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (c < 0x20 || c == 0x7F) *p = '?';
  }
}

}  // namespace

const char* WriteAllBytes(int fd, const void* data, std::size_t size, int& error) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  error = 0;
  while (size > 0) {
    const ssize_t n = ::write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = errno;
      return "writing failed";
    }
    // Nothing taken and no error: going on would never end.
    if (n == 0) return "writing failed: the system took no more bytes";
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return nullptr;
}

bool IsLeftoverName(const char* entry, const char* name) {
  const std::size_t length = std::strlen(name);
  const bool hidden = entry[0] == '.';
  const char* rest = hidden ? entry + 1 : entry;
  if (std::strncmp(rest, name, length) != 0 || rest[length] != '.') return false;
  const char* letters = rest + length + 1;
  bool allSmall = true;
  for (int i = 0; i < kTemporaryLetters; ++i) {
    if (!IsTemporaryLetter(letters[i])) return false;
    if (!(letters[i] >= 'a' && letters[i] <= 'z')) allSmall = false;
  }
  return letters[kTemporaryLetters] == '\0' && (hidden || !allSmall);
}

DataFileResult ReadInt32File(const std::string& dir, const char* name, std::int32_t* values,
                             int count) {
  if (count < 0 || count > kMaxValues) return Failure("too many values asked for");
  PathBuffer path;
  if (!Join(path, dir.c_str(), "/", name)) return Failure("its path is too long", ENAMETOOLONG);
  // Without blocking: a FIFO must not hold the game up.
  const int fd = ::open(path.text, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    if (errno == ENOENT) {
      DataFileResult result = Failure("there is no such file", ENOENT);
      result.missing = true;
      return result;
    }
    const int error = errno;
    // A socket cannot even be opened: say what it is.
    struct stat st;
    if (::stat(path.text, &st) == 0 && !S_ISREG(st.st_mode)) {
      return Failure(NotRegularCause(st.st_mode));
    }
    return Failure("it cannot be opened", error);
  }
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    const int error = errno;
    ::close(fd);
    return Failure("it cannot be looked at", error);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return Failure(NotRegularCause(st.st_mode));
  }
  std::uint8_t bytes[kMaxValues * 4];
  const std::size_t wanted = static_cast<std::size_t>(count) * 4;
  std::size_t got = 0;
  while (got < wanted) {
    const ssize_t n = ::read(fd, bytes + got, wanted - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      ::close(fd);
      return Failure("reading failed", error);
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  for (std::size_t i = 0; i < got / 4; ++i) values[i] = GetLittleEndian(bytes + 4 * i);
  return {};
}

DataFileResult WriteInt32File(const std::string& dir, const char* name, const std::int32_t* values,
                              int count) {
  if (count < 0 || count > kMaxValues) return Failure("too many values to write");
  std::uint8_t bytes[kMaxValues * 4];
  for (int i = 0; i < count; ++i) PutLittleEndian(bytes + 4 * i, values[i]);
  const auto size = static_cast<std::size_t>(count) * 4;

  PathBuffer path;
  if (!Join(path, dir.c_str(), "/", name)) return Failure("its path is too long", ENAMETOOLONG);
  PathBuffer target;
  int error = 0;
  if (!FollowLinks(path.text, target, error)) {
    return Failure("its symbolic link cannot be followed", error);
  }
  struct stat old;
  const bool exists = ::stat(target.text, &old) == 0;
  if (!exists && errno != ENOENT) return Failure("it cannot be looked at", errno);
  if (exists) {
    if (!S_ISREG(old.st_mode)) return Failure(NotReplacedCause(old.st_mode));
    // A file that is there but cannot be read may hold what the game could
    // not see: it is not written over.
    const int probe = ::open(target.text, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (probe < 0) return Failure("it cannot be read, so it is not replaced", errno);
    ::close(probe);
  }

  PathBuffer folder;
  const char* base = nullptr;
  SplitPath(target.text, folder, base);
  PathBuffer temporary;
  int fd = -1;
  // The temporary file is locked while it is written, so that another game
  // in the same folder never takes it for a leftover; one removed in the
  // moment before the lock is made again.
  for (int attempt = 0; attempt < 3 && fd < 0; ++attempt) {
    if (!Join(temporary, folder.text, "/.", base, ".XXXXXX")) {
      return Failure("its path is too long", ENAMETOOLONG);
    }
    fd = ::mkostemp(temporary.text, O_CLOEXEC);
    if (fd < 0) return Failure("no temporary file can be made beside it", errno);
    struct stat mine;
    if (::flock(fd, LOCK_EX) != 0 || ::fstat(fd, &mine) != 0 || mine.st_nlink == 0) {
      ::close(fd);
      fd = -1;
    }
  }
  if (fd < 0) return Failure("its temporary file was taken away while it was made");

  const char* cause = WriteAllBytes(fd, bytes, size, error);
  if (cause == nullptr && ::fsync(fd) != 0) {
    cause = "syncing to the disk failed";
    error = errno;
  }
  // The new file takes the place of the old one as it was: its owner (where
  // the system lets us) and its mode. A new file is an ordinary one.
  if (cause == nullptr && exists) {
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
      // Only the superuser gives files away; the file stays ours.
    }
  }
  const mode_t mode = exists ? (old.st_mode & 07777) : (0644 & ~CurrentUmask());
  if (cause == nullptr && ::fchmod(fd, mode) != 0) {
    cause = "setting its mode failed";
    error = errno;
  }
  if (cause == nullptr && ::rename(temporary.text, target.text) != 0) {
    cause = "renaming it into place failed";
    error = errno;
  }
  if (cause != nullptr) {
    ::unlink(temporary.text);
    ::close(fd);
    return Failure(cause, error);
  }
  ::close(fd);  // the lock goes with it, once the file has its name
  // Make the rename itself durable.
  const int folderFd = ::open(folder.text, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd >= 0) {
    ::fsync(folderFd);
    ::close(folderFd);
  }
  RemoveLeftovers(folder.text, base, static_cast<off_t>(size));
  return {};
}

void ReportDataFileResult(const std::string& dir, const char* name, const char* what,
                          const DataFileResult& result) {
  if (result.ok || result.missing) return;
  // One write of the whole line, built without allocating.
  char line[kPathCapacity + 512];
  std::snprintf(line, sizeof line, "hatakebuster: %s/%s: %s: %s%s%s", dir.c_str(), name, what,
                result.cause, result.error != 0 ? ": " : "",
                result.error != 0 ? std::strerror(result.error) : "");
  MakePrintable(line);
  std::fprintf(stderr, "%s\n", line);
}

}  // namespace hb
