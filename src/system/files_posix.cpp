// Files on Linux and other POSIX systems.
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "system/arguments.h"
#include "system/files.h"
#include "system/path_buffer.h"
#include "system/posix_io.h"

namespace hb {
namespace {

#ifdef __EMSCRIPTEN__
// Emscripten's processes start with a umask of 0777, which would give every
// new save mode 0: unreadable after the page is loaded again. Its files get
// the modes they get on a Linux desktop.
[[maybe_unused]] const mode_t kStartUmask = ::umask(022);
#endif

// How many symbolic links a save follows before it gives up.
constexpr int kMaxLinks = 40;

FileKind KindOf(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::Regular;
  if (S_ISDIR(mode)) return FileKind::Directory;
  if (S_ISFIFO(mode)) return FileKind::Fifo;
  if (S_ISCHR(mode)) return FileKind::CharacterDevice;
  if (S_ISBLK(mode)) return FileKind::BlockDevice;
  if (S_ISSOCK(mode)) return FileKind::Socket;
  return FileKind::Other;
}

FileStatus StatusFrom(const struct stat& st) {
  FileStatus status;
  status.kind = KindOf(st.st_mode);
  status.size = static_cast<std::int64_t>(st.st_size);
  return status;
}

mode_t CurrentUmask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// Follows `path` through symbolic links to the file a save replaces; a link
// that points at nothing gives the name it points to. False with `error`
// set when the links cannot be followed.
bool FollowLinks(const char* path, PathBuffer& out, int& error) {
  if (std::strlen(path) >= sizeof out.text) {
    error = ENAMETOOLONG;
    return false;
  }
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
    if (!JoinPath(out, folder.text, "/", link.text)) {
      error = ENAMETOOLONG;
      return false;
    }
  }
  error = ELOOP;
  return false;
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
    // Passed as a dirent64*: some C libraries declare it so (and alias it to
    // getdents), glibc takes any pointer.
    const ssize_t n =
        ::getdents64(folder, reinterpret_cast<struct dirent64*>(entries), sizeof entries);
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

ReplaceResult Failed(const char* cause, int error = 0) { return {cause, error}; }

}  // namespace

const char* WriteAllBytes(int fd, const void* data, std::size_t size, int& error) {
  const auto* bytes = static_cast<const unsigned char*>(data);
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

FileStatus StatusOf(const char* path) {
  struct stat st;
  if (::stat(path, &st) != 0) {
    FileStatus status;
    status.error = errno;
    return status;
  }
  return StatusFrom(st);
}

bool IsAbsolutePath(std::string_view path) { return !path.empty() && path[0] == '/'; }

std::size_t PathRootLength(std::string_view path) { return IsAbsolutePath(path) ? 1 : 0; }

InputFile::~InputFile() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

bool InputFile::Open(const char* path) {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
  handle_ = -1;
  status_ = {};
  error_ = 0;
  // Without blocking: a FIFO must not hold the game up.
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    error_ = errno;
    // A socket cannot even be opened: say what it is.
    if (error_ != ENOENT) {
      const FileStatus there = StatusOf(path);
      if (there.error == 0) status_ = there;
    }
    return false;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    error_ = errno;
    ::close(fd);
    return false;
  }
  handle_ = fd;
  status_ = StatusFrom(st);
  return true;
}

std::int64_t InputFile::Read(void* data, std::size_t size) {
  for (;;) {
    const ssize_t n = ::read(static_cast<int>(handle_), data, size);
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    error_ = errno;
    return -1;
  }
}

std::FILE* OpenFile(const char* path, const char* mode) {
  char withBinary[4] = {mode[0], 'b', '\0', '\0'};
  return std::fopen(path, withBinary);
}

bool CanRead(const char* path) { return ::access(path, R_OK) == 0; }

bool CanWrite(const char* path, int& error) {
  const FileStatus status = StatusOf(path);
  const int how = status.kind == FileKind::Directory ? (W_OK | X_OK) : W_OK;
  if (::access(path, how) != 0) {
    error = errno;
    return false;
  }
  return true;
}

bool IdentityOf(const char* path, FileIdentity& identity) {
  struct stat st;
  if (::stat(path, &st) != 0) return false;
  identity.device = static_cast<std::uint64_t>(st.st_dev);
  identity.file = static_cast<std::uint64_t>(st.st_ino);
  return true;
}

bool MakeFolder(const char* path, int& error) {
  if (::mkdir(path, 0700) == 0 || errno == EEXIST) return true;
  error = errno;
  return false;
}

ReplaceResult ReplaceWholeFile(const char* path, const void* data, std::size_t size) {
  PathBuffer target;
  int error = 0;
  if (!FollowLinks(path, target, error)) {
    return Failed(
        error == ENAMETOOLONG ? "its path is too long" : "its symbolic link cannot be followed",
        error);
  }
  struct stat old;
  const bool exists = ::stat(target.text, &old) == 0;
  if (!exists && errno != ENOENT) return Failed("it cannot be looked at", errno);
  if (exists) {
    if (!S_ISREG(old.st_mode)) return Failed(NotReplacedCause(KindOf(old.st_mode)));
    // A file that is there but cannot be read may hold what the game could
    // not see: it is not written over.
    const int probe = ::open(target.text, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (probe < 0) return Failed("it cannot be read, so it is not replaced", errno);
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
    if (!JoinPath(temporary, folder.text, "/.", base, ".XXXXXX")) {
      return Failed("its path is too long", ENAMETOOLONG);
    }
    fd = ::mkostemp(temporary.text, O_CLOEXEC);
    if (fd < 0) return Failed("no temporary file can be made beside it", errno);
    struct stat mine;
    if (::flock(fd, LOCK_EX) != 0 || ::fstat(fd, &mine) != 0 || mine.st_nlink == 0) {
      ::close(fd);
      fd = -1;
    }
  }
  if (fd < 0) return Failed("its temporary file was taken away while it was made");

  const char* cause = WriteAllBytes(fd, data, size, error);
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
    return Failed(cause, error);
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

std::string ProgramFolder() {
  char path[kPathCapacity];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  path[n] = '\0';
  std::string folder(path);
  const std::size_t slash = LastSeparator(folder);
  return slash == std::string::npos ? "." : folder.substr(0, slash);
}

const char* const kDataHomeHelp =
    "  --data-home                 keep the high scores and settings in "
    "$XDG_DATA_HOME/hatakebuster\n"
    "                              (~/.local/share/hatakebuster), made if missing; the desktop "
    "menu's entry uses it\n";

std::string UserDataFolder() {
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

void UseBinaryStandardStreams() {}

CommandLineWords::CommandLineWords(int argc, char** argv) {
  for (int i = 0; i < argc; ++i) words_.push_back(argv[i]);
}

}  // namespace hb
