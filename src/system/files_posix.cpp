// Files on Linux and other POSIX systems.
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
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

// The error every lock fails with, for tests (0: locks work).
int lockFailure = 0;

// Takes an exclusive lock on fd: waits for it, or only tries when `wait` is
// false. False with errno set when not taken.
bool LockFile(int fd, bool wait) {
  if (lockFailure != 0) {
    errno = lockFailure;
    return false;
  }
  for (;;) {
    if (::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB)) == 0) return true;
    if (errno != EINTR) return false;
  }
}

// Makes the hidden temporary file ".NAME.hb-tmp-XXXXXX" beside `base` in
// `folder`, open for writing and locked while the system lets it be, so that
// another game's start-up never takes it for a leftover. -1 with error set
// when none can be made.
int MakeTemporary(const char* folder, const char* base, PathBuffer& temporary, int& error) {
  // One removed by another game in the moment before it was locked is made
  // again.
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (!JoinPath(temporary, folder, "/.", base, kTemporaryMark) ||
        std::strlen(temporary.text) + 6 >= sizeof temporary.text) {
      error = ENAMETOOLONG;
      return -1;
    }
    std::strcat(temporary.text, "XXXXXX");
    const int fd = ::mkostemp(temporary.text, O_CLOEXEC);
    if (fd < 0) {
      error = errno;
      return -1;
    }
    // Without a lock (a file system that has none) the file is still only
    // ours to rename; it is written unlocked.
    if (!LockFile(fd, true)) return fd;
    struct stat mine;
    if (::fstat(fd, &mine) == 0 && mine.st_nlink > 0) return fd;
    ::close(fd);
  }
  error = EAGAIN;
  return -1;
}

// Makes a rename durable: the folder's entry is synced.
void SyncFolder(const char* folder) {
  const int fd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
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

ReplaceResult ReplaceWholeFile(const char* path, const void* data, std::size_t size,
                               FileAccess access) {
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
  const int fd = MakeTemporary(folder.text, base, temporary, error);
  if (fd < 0) return Failed("no temporary file can be made beside it", error);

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
  mode_t mode = exists ? (old.st_mode & 07777) : (0644 & ~CurrentUmask());
  if (access == FileAccess::OwnerOnly) mode = 0600;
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
  SyncFolder(folder.text);
  return {};
}

void RemoveLeftovers(const char* folderPath, const char* name) {
  DIR* folder = ::opendir(folderPath);
  if (folder == nullptr) return;
  const int folderFd = ::dirfd(folder);
  while (const struct dirent* entry = ::readdir(folder)) {
    if (!IsLeftoverName(entry->d_name, name)) continue;
    const int fd = ::openat(folderFd, entry->d_name,
                            O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) continue;
    struct stat st;
    // Not while another game's save holds it, and only the very file that
    // was looked at.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
        LockFile(fd, false)) {
      struct stat now;
      if (::fstatat(folderFd, entry->d_name, &now, AT_SYMLINK_NOFOLLOW) == 0 &&
          now.st_dev == st.st_dev && now.st_ino == st.st_ino) {
        ::unlinkat(folderFd, entry->d_name, 0);
      }
    }
    ::close(fd);
  }
  ::closedir(folder);
}

SaveLock::SaveLock(const char* folder, const char*) {
  const int fd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  handle_ = fd;
  // Another game's save takes a few milliseconds: wait up to a second.
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (LockFile(fd, false)) {
      held_ = true;
      return;
    }
    if (errno != EWOULDBLOCK) return;  // no locks here: the save goes on unlocked
    const struct timespec pause = {0, 10 * 1000 * 1000};
    ::nanosleep(&pause, nullptr);
  }
}

SaveLock::~SaveLock() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

bool OutputFile::Prepare(const char* path) {
  Abandon();  // whatever was open goes; prepared_ starts false
  PathBuffer target;
  int error = 0;
  if (!FollowLinks(path, target, error)) {
    return Fail(
        error == ENAMETOOLONG ? "its path is too long" : "its symbolic link cannot be followed",
        error);
  }
  target_ = target.text;
  struct stat st;
  hadOld_ = ::stat(target.text, &st) == 0;
  if (!hadOld_ && errno != ENOENT) return Fail("it cannot be looked at", errno);
  if (hadOld_ && S_ISDIR(st.st_mode)) return Fail("it is a directory", EISDIR);
  if (hadOld_ && !S_ISREG(st.st_mode)) {
    // A FIFO, a device or a terminal is written as it is. Without blocking:
    // a FIFO that nobody reads would hold the game up for ever.
    const int fd = ::open(target.text, O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
      if (errno == ENXIO && S_ISFIFO(st.st_mode)) {
        return Fail("it is a FIFO that no program reads from", ENXIO);
      }
      return Fail("it cannot be opened", errno);
    }
    // Once open, a reader that is slow holds the writes up as it should.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    inPlace_ = true;
    inPlaceHandle_ = fd;
    prepared_ = true;
    return true;
  }
  inPlace_ = false;
  oldMode_ = hadOld_ ? static_cast<std::uint32_t>(st.st_mode & 07777) : 0;
  // A file that is there must be writable, and its folder must take the
  // temporary file.
  if (hadOld_ && ::access(target.text, W_OK) != 0) return Fail("it cannot be written", errno);
  PathBuffer folder;
  const char* base = nullptr;
  SplitPath(target.text, folder, base);
  struct stat folderStatus;
  if (::stat(folder.text, &folderStatus) != 0) return Fail("its folder is not there", errno);
  if (!S_ISDIR(folderStatus.st_mode)) return Fail("its folder is not there", ENOTDIR);
  if (::access(folder.text, W_OK | X_OK) != 0) return Fail("its folder cannot be written", errno);
  prepared_ = true;
  return true;
}

bool OutputFile::Begin() {
  if (!prepared_) return Fail("it was not looked at first", EINVAL);
  if (stream_ != nullptr) return true;
  if (inPlace_) {
    stream_ = ::fdopen(static_cast<int>(inPlaceHandle_), "wb");
    if (stream_ == nullptr) return Fail("it cannot be opened", errno);
    inPlaceHandle_ = -1;
    return true;
  }
  PathBuffer folder;
  const char* base = nullptr;
  SplitPath(target_.c_str(), folder, base);
  PathBuffer temporary;
  int error = 0;
  const int fd = MakeTemporary(folder.text, base, temporary, error);
  if (fd < 0) return Fail("no temporary file can be made beside it", error);
  temporary_ = temporary.text;
  stream_ = ::fdopen(fd, "wb");
  if (stream_ == nullptr) {
    error = errno;
    ::close(fd);
    ::unlink(temporary_.c_str());
    temporary_.clear();
    return Fail("it cannot be opened", error);
  }
  return true;
}

int OutputFile::Finish() {
  if (stream_ == nullptr) {
    Abandon();
    return EIO;
  }
  int error = FlushStream(stream_);
  if (error == 0 && !inPlace_) {
    const mode_t mode = hadOld_ ? static_cast<mode_t>(oldMode_) : (0666 & ~CurrentUmask());
    if (::fchmod(::fileno(stream_), mode) != 0) error = errno;
  }
  if (std::fclose(stream_) != 0 && error == 0) error = errno != 0 ? errno : EIO;
  stream_ = nullptr;
  if (!inPlace_) {
    if (error == 0 && ::rename(temporary_.c_str(), target_.c_str()) != 0) error = errno;
    if (error != 0) ::unlink(temporary_.c_str());
    temporary_.clear();
  }
  prepared_ = false;
  return error;
}

void OutputFile::Abandon() {
  if (stream_ != nullptr) std::fclose(stream_);
  stream_ = nullptr;
  if (inPlaceHandle_ >= 0) ::close(static_cast<int>(inPlaceHandle_));
  inPlaceHandle_ = -1;
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
  prepared_ = false;
}

void TakeWriteLimitsAsErrors() {
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

void FailLocksForTesting(int error) { lockFailure = error; }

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
  if (dataHome != nullptr && dataHome[0] == '/') return JoinFolder(dataHome, "hatakebuster");
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] != '/') {
    const struct passwd* user = ::getpwuid(::getuid());
    home = user != nullptr ? user->pw_dir : nullptr;
  }
  if (home == nullptr || home[0] != '/') return {};
  return JoinFolder(home, ".local/share/hatakebuster");
}

void UseBinaryStandardStreams() {}

CommandLineWords::CommandLineWords(int argc, char** argv) {
  for (int i = 0; i < argc; ++i) words_.push_back(argv[i]);
}

}  // namespace hb
