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
// `name` in `folder`, with one separator between them however many the
// folder ends with ("/" and "hatakebuster" give "/hatakebuster", never
// "//hatakebuster"); on Windows the separator is '\\'.
std::string JoinFolder(std::string_view folder, std::string_view name);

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

// The mark in the name of every temporary file the game makes beside a file
// it writes: ".NAME.hb-tmp-XXXXXX", hidden, in a shape no player gives a
// copy of their file. Only names with this mark are ever removed as
// leftovers.
inline constexpr char kTemporaryMark[] = ".hb-tmp-";

// Replaces the file at path with data, so that a crash or a power cut at any
// moment leaves either the old file or the new one whole: the bytes go to a
// hidden temporary file beside it (".NAME.hb-tmp-XXXXXX"), which is synced to
// the disk and renamed over the file in one step. On POSIX systems a symbolic
// link is followed and its target replaced, keeping the old file's mode and
// (where allowed) owner; on Windows the old file's attributes, read-only
// among them, are kept. Only a regular file is replaced, and only one that
// can be read. A failure removes the temporary file and nothing else.
// Nothing is allocated.
//
// With FileAccess::OwnerOnly the new file is for the user alone, whatever the
// old one was: mode 0600 on POSIX systems; on Windows a list of who may use
// it of its own (not inherited from the folder) that names this user alone,
// so that not even the administrators read it without taking it over.
struct ReplaceResult {
  const char* cause = nullptr;  // nullptr when the file was replaced, else what went wrong
  int error = 0;                // the system's error number behind the cause, 0 if none
};
enum class FileAccess { AsBefore, OwnerOnly };
ReplaceResult ReplaceWholeFile(const char* path, const void* data, std::size_t size,
                               FileAccess access = FileAccess::AsBefore);

// Whether a file name in a saved file's folder is a temporary file of the
// file `name`: ".NAME.hb-tmp-XXXXXX" exactly. Names that earlier versions of
// the game used are not taken for one: they cannot be told from a player's
// own copies.
bool IsLeftoverName(const char* entry, const char* name);

// Removes the temporary files that interrupted saves of the file `name` in
// `folder` left behind: regular files of ours with the mark that no running
// game is writing. Start-up does it once for each data file, so that a save
// never has to look through its folder.
void RemoveLeftovers(const char* folder, const char* name);

// Holds the lock under which one game reads, merges and rewrites a data
// file, so that two games saving into one folder at once both keep what they
// add. Taking it waits for another game's save (which is short) for up to a
// second; where the system cannot lock (some network file systems) the save
// goes on unlocked, and is still whole, since the rename is atomic.
class SaveLock {
 public:
  SaveLock(const char* folder, const char* name);
  ~SaveLock();
  SaveLock(const SaveLock&) = delete;
  SaveLock& operator=(const SaveLock&) = delete;
  bool held() const { return held_; }

 private:
  std::intptr_t handle_ = -1;
  bool held_ = false;
};

// An output the game writes: a recording, a trace, a screenshot, a frame
// log. It never destroys what it did not make:
// - a regular file, or nothing, at its path is written through a hidden
//   temporary file beside it (beside a symbolic link's target, and the link
//   stays), renamed into place by Finish only when everything arrived; a
//   failure removes only that temporary file;
// - anything else (a FIFO, a device, a terminal) is written in place, never
//   removed or replaced; a FIFO is opened without blocking, and one that no
//   program reads from is refused.
class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();  // an output not finished is abandoned
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Looks at what is at path: opens a FIFO or a device at once, and checks
  // that a file can be made in a regular file's folder. False with Cause()
  // and Error() set.
  bool Prepare(const char* path);
  // Opens the stream that is written: a FIFO's or device's own, else a new
  // temporary file. False with Cause() and Error() set.
  bool Begin();
  // The stream to write, after Begin.
  std::FILE* Stream() const { return stream_; }
  // Flushes the stream and puts the file in place: 0 when everything
  // written arrived, else the system's error number (EIO when it gave
  // none); a failed output leaves the old file as it was.
  int Finish();
  // Closes the stream; a temporary file is removed and the old file stays.
  void Abandon();
  // Whether the output is written in place (a FIFO or a device) rather
  // than through a temporary file.
  bool InPlace() const { return inPlace_; }
  const char* Cause() const { return cause_; }
  int Error() const { return error_; }

 private:
  bool Fail(const char* cause, int error);
  std::string target_;     // the file that is replaced (links followed)
  std::string temporary_;  // the temporary file, while there is one
  std::FILE* stream_ = nullptr;
  std::intptr_t inPlaceHandle_ = -1;  // a FIFO's or device's, opened by Prepare
  bool inPlace_ = false;
  bool prepared_ = false;
  bool hadOld_ = false;
  std::uint32_t oldMode_ = 0;  // the old file's mode or attributes
  const char* cause_ = "";
  int error_ = 0;
};

// Flushes a stream: 0 when everything written to it arrived, else the
// system's error number (EIO when an earlier write failed without one).
int FlushStream(std::FILE* stream);

// SIGPIPE and SIGXFSZ are ignored, so that writing into a closed pipe or
// past the size limit of files fails with EPIPE or EFBIG, and the game says
// so, instead of ending the program without a word. Nothing on Windows.
void TakeWriteLimitsAsErrors();

// For tests: every lock the file calls take fails with `error` (0: locks
// work again), as on file systems that do not lock.
void FailLocksForTesting(int error);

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
