// Files by name on every system the game is built for. Every name is UTF-8
// (on Windows it is handed to the system as UTF-16, so a folder or file with
// a Japanese name works whatever the machine's code page), every file is
// opened in binary mode, and every error number is one of <cerrno>'s (the
// system's own codes are translated), so messages can use std::strerror.
//
// This folder is the only place that talks to the operating system about
// files; the rest of the game sees neither <unistd.h> nor <windows.h>.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace hb {

// What is at a path.
enum class FileKind {
  Missing,
  Regular,
  Directory,
  Fifo,
  CharacterDevice,
  BlockDevice,
  Socket,
  Other
};

struct FileStatus {
  FileKind kind = FileKind::Missing;
  std::int64_t size = 0;  // as the system tells it; only a hint for all but regular files
  int error = 0;          // why the path could not be looked at (kind Missing then), else 0
};

// What is at path, symbolic links followed. Missing with error ENOENT when
// nothing is there.
FileStatus StatusOf(const char* path);

// "it is a FIFO, not a regular file" and the like; for kind Regular or
// Missing, "it is not a regular file".
const char* NotRegularCause(FileKind kind);
// The same, for a file a save leaves as it is: "it is a FIFO, not a regular
// file, and is left as it is" and the like.
const char* NotReplacedCause(FileKind kind);

// The characters that separate folders in a path.
#ifdef _WIN32
inline constexpr char kPathSeparators[] = "/\\";
#else
inline constexpr char kPathSeparators[] = "/";
#endif

// Whether a path is absolute ("/x"; on Windows also "C:\x", "C:/x", "\\server\x").
bool IsAbsolutePath(std::string_view path);
// How much of a path names where it starts rather than a folder that could
// be made: "/" (1); on Windows also "C:" (2), "C:\" (3), "\\server\share\"
// and "\\?\C:\" and "\\?\UNC\server\share\" (to the separator after the
// share or drive, or the whole path when it ends before one). 0 for a
// relative path.
std::size_t PathRootLength(std::string_view path);
// Where the last folder separator of a path is ('/', and on Windows also
// '\\'), or std::string_view::npos.
std::size_t LastSeparator(std::string_view path);

// A file opened for reading without blocking: a FIFO or a device never
// holds the game up. Opening allocates nothing.
class InputFile {
 public:
  InputFile() = default;
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // Opens the file at path; false with Error() set (ENOENT when nothing is
  // there). Status() then tells what was opened.
  bool Open(const char* path);
  const FileStatus& Status() const { return status_; }
  // Reads up to size bytes, going on after a signal: how many were read, 0
  // at the end, -1 with Error() set when reading failed.
  std::int64_t Read(void* data, std::size_t size);
  int Error() const { return error_; }

 private:
  std::intptr_t handle_ = -1;
  FileStatus status_;
  int error_ = 0;
};

// std::fopen by UTF-8 name, always in binary mode: mode is "r", "w" or "a"
// ("b" is added). nullptr with errno set on failure.
std::FILE* OpenFile(const char* path, const char* mode);

// Whether the file at path may be read.
bool CanRead(const char* path);

// Whether the file or folder at path may be written to (for a folder: may
// have files made in it). False with error set when not.
bool CanWrite(const char* path, int& error);

// Which file a path names: two paths name one file when their identities
// are equal. False when there is no file at path.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t file = 0;
  bool operator==(const FileIdentity&) const = default;
};
bool IdentityOf(const char* path, FileIdentity& identity);

// Makes one folder, private to the user as data folders are. True when it
// was made or is there already; false with error set otherwise.
bool MakeFolder(const char* path, int& error);

// Replaces the file at path with data, so that a crash or a power cut at any
// moment leaves either the old file or the new one whole: the bytes go to a
// hidden temporary file beside it (".NAME.XXXXXX"), which is synced to the
// disk and renamed over the file in one step. On POSIX systems a symbolic
// link is followed and its target replaced, keeping the old file's mode and
// (where allowed) owner. Only a regular file is replaced, and only one that
// can be read. Temporary files that earlier, interrupted saves of this file
// left behind are removed after the replace. Nothing is allocated.
struct ReplaceResult {
  const char* cause = nullptr;  // nullptr when the file was replaced, else what went wrong
  int error = 0;                // the system's error number behind the cause, 0 if none
};
ReplaceResult ReplaceWholeFile(const char* path, const void* data, std::size_t size);

// Whether a file name in a saved file's folder is a temporary file left by an
// interrupted save of the file `name`: ".NAME.XXXXXX" as saves make them now,
// or "NAME.XXXXXX" as earlier versions of the game made them (not all small
// letters, so that a word such as "NAME.backup" is never taken for one).
bool IsLeftoverName(const char* entry, const char* name);

// The folder the running program's file is in ("." when the system does not
// tell).
std::string ProgramFolder();

// The folder of the user's own data for this game, where a launch from the
// desktop keeps the saved files: on Windows %APPDATA%\hatakebuster; elsewhere
// $XDG_DATA_HOME/hatakebuster, or ~/.local/share/hatakebuster when
// XDG_DATA_HOME is unset, empty or not an absolute path. Empty when there is
// no such folder to put it in.
std::string UserDataFolder();

// The help's entry for --data-home, which names that folder as this system's
// users know it.
extern const char* const kDataHomeHelp;

// Puts stdout and stderr in binary mode, so that what the game prints is
// byte for byte the same on every system (no "\r\n" on Windows).
void UseBinaryStandardStreams();

}  // namespace hb
