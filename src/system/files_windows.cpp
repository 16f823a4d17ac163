// Files, the command line and the standard streams on Windows. This is the
// only file that includes <windows.h>: its macros (LoadImage, DrawText,
// PlaySound, CreateFont, min, max, ...) never reach the game.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

// After windows.h, which they need.
#include <aclapi.h>
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "system/arguments.h"
#include "system/files.h"
#include "system/path_buffer.h"

namespace hb {
namespace {

// The letters of a temporary file's name.
constexpr int kTemporaryLetters = 6;
// How many names a save tries for its temporary file.
constexpr int kTemporaryAttempts = 100;

// A path in UTF-16 units, on the stack like PathBuffer.
struct WidePath {
  // UTF-16 never needs more units than UTF-8 needs bytes: one to three bytes make one unit, four
  // make two.
  wchar_t text[kPathCapacity];
};

// The <cerrno> number for one of the system's error codes.
int ErrnoOf(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_PRIVILEGE_NOT_HELD:
      return EACCES;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_BUSY:
      return EBUSY;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BUFFER_OVERFLOW:
      return ENAMETOOLONG;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_NO_UNICODE_TRANSLATION:
      return EINVAL;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_TOO_MANY_OPEN_FILES:
      return EMFILE;
    case ERROR_DIR_NOT_EMPTY:
      return ENOTEMPTY;
    case ERROR_NOT_SAME_DEVICE:
      return EXDEV;
    default:
      return EIO;
  }
}

// Call it straight after the call that failed: a CloseHandle or DeleteFileW in between may replace
// the thread's last error.
int LastErrno() { return ErrnoOf(::GetLastError()); }

// A UTF-8 path as UTF-16; false with errno's number in error when it is not
// UTF-8 or too long.
bool Widen(const char* path, WidePath& out, int& error) {
  // The length -1 takes in the terminating NUL, so even an empty path gives n = 1 and 0 can only
  // mean failure. MB_ERR_INVALID_CHARS makes bad bytes fail; otherwise they would be replaced and
  // name some other file.
  const int n = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, out.text,
                                      static_cast<int>(kPathCapacity));
  if (n > 0) return true;
  error = ::GetLastError() == ERROR_INSUFFICIENT_BUFFER ? ENAMETOOLONG : EINVAL;
  return false;
}

// UTF-16 as UTF-8 into out; false when it does not fit.
bool Narrow(const wchar_t* text, char* out, int capacity) {
  return ::WideCharToMultiByte(CP_UTF8, 0, text, -1, out, capacity, nullptr, nullptr) > 0;
}

// Asks for the length first, then converts. Both counts include the NUL: for "ab" n is 3, and the
// resize leaves 2 characters. Gives an empty string when the conversion fails.
std::string Narrow(const wchar_t* text) {
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string out(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  out.resize(static_cast<std::size_t>(n - 1));
  return out;
}

// Judges an open handle, so the answer holds for the very file that was opened even if its path is
// renamed meanwhile. Only a regular file gets a size.
FileStatus StatusFromHandle(HANDLE handle) {
  FileStatus status;
  // The type comes first because only disk files have the information asked for below; consoles,
  // NUL and pipes are settled here.
  switch (::GetFileType(handle)) {
    case FILE_TYPE_CHAR:
      status.kind = FileKind::CharacterDevice;
      return status;
    case FILE_TYPE_PIPE:
      status.kind = FileKind::Fifo;
      return status;
    case FILE_TYPE_DISK:
      break;
    default:
      status.kind = FileKind::Other;
      return status;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(handle, &info)) {
    status.kind = FileKind::Other;
    return status;
  }
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    status.kind = FileKind::Directory;
    return status;
  }
  status.kind = FileKind::Regular;
  // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
  // High 1 and low 5 give 4294967301.
  status.size = static_cast<std::int64_t>((static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) |
                                          info.nFileSizeLow);
  return status;
}

// Opens a path to look at it (folders too), or to read it.
HANDLE OpenToLookAt(const wchar_t* path, DWORD access) {
  // FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a folder. Sharing everything keeps a
  // look from blocking another program's write, rename or delete. With access 0 only attributes
  // can be read, which works on files whose contents this user may not read.
  return ::CreateFileW(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// The error stays 0 when the cause comes from a check of the game's own and not from a system
// call.
ReplaceResult Failed(const char* cause, int error = 0) { return {cause, error}; }

// The temporary file's letters, different for every attempt and program.
void TemporaryLetters(char* out, unsigned long long& state) {
  static constexpr char kLetters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  // A 64-bit linear congruential step per letter.
  for (int i = 0; i < kTemporaryLetters; ++i) {
    // The state is the caller's, so the next attempt goes on from here and gets other letters.
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    // The low bits of such a generator repeat after short cycles, so the letter comes from the
    // bits above 33. The -1 leaves out the string's NUL, so the remainder is 0 to 61.
    out[i] = kLetters[(state >> 33) % (sizeof kLetters - 1)];
  }
  out[kTemporaryLetters] = '\0';
}

// The error every lock fails with, for tests (0: locks work).
int lockFailure = 0;

// Makes the hidden temporary file ".NAME.hb-tmp-XXXXXX" beside `base` in
// `folder`, open for writing and unshared, so that another game's start-up
// never takes it for a leftover. INVALID_HANDLE_VALUE with error set when
// none can be made.
HANDLE MakeTemporary(const char* folder, const char* base, PathBuffer& temporary,
                     WidePath& wideTemporary, int& error) {
  // Time, process number and a stack address are mixed, so two games started in the same tick
  // still begin with different states. This only avoids clashes: CREATE_NEW below is what makes
  // sure a name is not taken.
  unsigned long long state = ::GetTickCount64() ^
                             (static_cast<unsigned long long>(::GetCurrentProcessId()) << 32) ^
                             reinterpret_cast<std::uintptr_t>(&state);
  for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
    char letters[kTemporaryLetters + 1];
    TemporaryLetters(letters, state);
    // The name is built afresh each time, as the letters were appended to it. The second test
    // leaves room for six letters and the NUL, which strcat does not check.
    if (!JoinPath(temporary, folder, "/.", base, kTemporaryMark) ||
        std::strlen(temporary.text) + kTemporaryLetters >= sizeof temporary.text) {
      error = ENAMETOOLONG;
      return INVALID_HANDLE_VALUE;
    }
    std::strcat(temporary.text, letters);
    if (!Widen(temporary.text, wideTemporary, error)) return INVALID_HANDLE_VALUE;
    const HANDLE file = ::CreateFileW(wideTemporary.text, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) return file;
    // Only a taken name is worth another try. Any other failure, such as a folder without write
    // permission, would meet the next name too.
    if (::GetLastError() != ERROR_FILE_EXISTS) {
      error = LastErrno();
      return INVALID_HANDLE_VALUE;
    }
  }
  error = EEXIST;
  return INVALID_HANDLE_VALUE;
}

// Renames the temporary file over the target. A read-only target is
// replaced as on POSIX systems, where only the folder's permission counts,
// and the new file gets the old one's attributes (read-only among them).
bool PutInPlace(const wchar_t* temporary, const wchar_t* target, bool hadOld, DWORD oldAttributes,
                int& error) {
  const bool readOnly = hadOld && (oldAttributes & FILE_ATTRIBUTE_READONLY) != 0;
  // MoveFileExW refuses to replace a read-only file, so the mark is taken off first and put back
  // if the move fails.
  if (readOnly) ::SetFileAttributesW(target, oldAttributes & ~FILE_ATTRIBUTE_READONLY);
  // Without MOVEFILE_COPY_ALLOWED a move to another volume fails and is never turned into a slow
  // copy that could stop halfway. MOVEFILE_WRITE_THROUGH returns only when the move has reached
  // the disk.
  if (!::MoveFileExW(temporary, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    error = LastErrno();
    if (readOnly) ::SetFileAttributesW(target, oldAttributes);
    return false;
  }
  // The name now belongs to the new file, which came with its own attributes. A failure here is
  // ignored, because the contents are already in place.
  if (hadOld) ::SetFileAttributesW(target, oldAttributes);
  return true;
}

// The attributes of the file at path, INVALID_FILE_ATTRIBUTES when none.
DWORD AttributesOf(const wchar_t* path) { return ::GetFileAttributesW(path); }

}  // namespace

// The error tells callers why there is no status: ENOENT means nothing is there and the file may
// be made, while anything else means the path could not be examined, and the saves refuse it.
FileStatus StatusOf(const char* path) {
  FileStatus status;
  WidePath wide;
  if (!Widen(path, wide, status.error)) return status;
  const HANDLE handle = OpenToLookAt(wide.text, 0);
  if (handle == INVALID_HANDLE_VALUE) {
    status.error = LastErrno();
    return status;
  }
  status = StatusFromHandle(handle);
  ::CloseHandle(handle);
  return status;
}

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Past `count` more path components from `at` (each with the separator after
// it, when there is one).
std::size_t PastComponents(std::string_view path, std::size_t at, int count) {
  // Stops early at the end of the path, so a share with its last part missing gives the whole
  // length and never an index past it.
  for (; count > 0 && at < path.size(); --count) {
    const std::size_t end = path.find_first_of(kPathSeparators, at);
    at = end == std::string_view::npos ? path.size() : end + 1;
  }
  return at;
}

}  // namespace

bool IsAbsolutePath(std::string_view path) {
  if (!path.empty() && IsSeparator(path[0])) return true;
  // "C:\x" is absolute, but "C:x" is not: it starts from the current folder of drive C.
  return path.size() >= 3 && path[1] == ':' && IsSeparator(path[2]);
}

std::size_t PathRootLength(std::string_view path) {
  // Gives the index after a drive at `at`, or `at` itself when there is none. From 0, "C:\x" gives
  // 3 and "C:x" gives 2.
  const auto drive = [&](std::size_t at) {
    if (path.size() < at + 2 || path[at + 1] != ':') return at;
    return path.size() > at + 2 && IsSeparator(path[at + 2]) ? at + 3 : at + 2;
  };
  if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
    // "\\?\" and "\\.\" before a drive or "UNC\server\share\"; else a share.
    if (path.size() >= 4 && (path[2] == '?' || path[2] == '.') && IsSeparator(path[3])) {
      const std::string_view rest = path.substr(4);
      // The word must end there, so a name that merely starts with UNC is not taken for a share.
      if (rest.size() >= 3 && ::_strnicmp(rest.data(), "UNC", 3) == 0 &&
          (rest.size() == 3 || IsSeparator(rest[3]))) {
        // Three components, because "UNC" itself is the first, before the server and the share.
        return PastComponents(path, 4, 3);
      }
      const std::size_t afterDrive = drive(4);
      // A result of 4 means no drive was found. The root is then the one component after the
      // prefix, such as a volume or device name.
      return afterDrive != 4 ? afterDrive : PastComponents(path, 4, 1);
    }
    return PastComponents(path, 2, 2);
  }
  if (!path.empty() && IsSeparator(path[0])) return 1;
  return drive(0);
}

InputFile::~InputFile() {
  // -1 marks no open handle, here and in the other classes of this file.
  if (handle_ != -1) ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

// An object can be opened again: the old handle is closed and the old status and error are dropped
// first. A folder opens successfully too, so the caller has to look at the status before reading.
bool InputFile::Open(const char* path) {
  if (handle_ != -1) ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
  handle_ = -1;
  status_ = {};
  error_ = 0;
  WidePath wide;
  if (!Widen(path, wide, error_)) return false;
  const HANDLE handle = OpenToLookAt(wide.text, GENERIC_READ);
  if (handle == INVALID_HANDLE_VALUE) {
    error_ = LastErrno();
    return false;
  }
  handle_ = reinterpret_cast<std::intptr_t>(handle);
  status_ = StatusFromHandle(handle);
  return true;
}

std::int64_t InputFile::Read(void* data, std::size_t size) {
  // One read takes at most what a DWORD counts.
  const DWORD wanted = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
  DWORD got = 0;
  if (::ReadFile(reinterpret_cast<HANDLE>(handle_), data, wanted, &got, nullptr)) return got;
  const DWORD code = ::GetLastError();
  // A pipe whose writer has closed reports an error where a file just reads 0 bytes; both count as
  // the end.
  if (code == ERROR_BROKEN_PIPE || code == ERROR_HANDLE_EOF) return 0;
  error_ = ErrnoOf(code);
  return -1;
}

std::FILE* OpenFile(const char* path, const char* mode) {
  WidePath wide;
  int error = 0;
  if (!Widen(path, wide, error)) {
    errno = error;
    return nullptr;
  }
  // Only the first letter of mode is used and b is always added: "w" opens as "wb". Without b the
  // runtime would turn line ends into CR LF.
  const wchar_t wideMode[3] = {static_cast<wchar_t>(mode[0]), L'b', L'\0'};
  return ::_wfopen(wide.text, wideMode);
}

bool CanRead(const char* path) {
  WidePath wide;
  int error = 0;
  return Widen(path, wide, error) && ::_waccess(wide.text, 4) == 0;
}

bool CanWrite(const char* path, int& error) {
  WidePath wide;
  if (!Widen(path, wide, error)) return false;
  // Mode 2 asks for writing, as 4 above asks for reading. _waccess goes by the read-only attribute
  // and not by access lists, so opening the file can still fail.
  if (::_waccess(wide.text, 2) != 0) {
    error = errno;
    return false;
  }
  return true;
}

// Two paths to one file, by another spelling or a hard link, give the same volume and index, which
// comparing the text would miss. On failure identity is left as it was.
bool IdentityOf(const char* path, FileIdentity& identity) {
  WidePath wide;
  int error = 0;
  if (!Widen(path, wide, error)) return false;
  const HANDLE handle = OpenToLookAt(wide.text, 0);
  if (handle == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  const bool known = ::GetFileInformationByHandle(handle, &info);
  ::CloseHandle(handle);
  if (!known) return false;
  identity.device = info.dwVolumeSerialNumber;
  identity.file = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return true;
}

bool MakeFolder(const char* path, int& error) {
  WidePath wide;
  if (!Widen(path, wide, error)) return false;
  if (::CreateDirectoryW(wide.text, nullptr)) return true;
  const DWORD code = ::GetLastError();
  // Makes only the last folder of the path; a missing parent fails with ENOENT. The name being
  // there already counts as success, so callers need not check first.
  if (code == ERROR_ALREADY_EXISTS) return true;
  error = ErrnoOf(code);
  return false;
}

// Gives the file at path a list of who may use it of its own, not inherited
// from its folder, that lets this user alone in.
bool MakeOwnerOnly(wchar_t* path, int& error) {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
    error = LastErrno();
    return false;
  }
  // The system writes the TOKEN_USER and then the SID it points to, so the buffer has room for the
  // longest SID. sid below points into this array, which must outlive it.
  alignas(TOKEN_USER) unsigned char user[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
  DWORD length = 0;
  const bool known = ::GetTokenInformation(token, TokenUser, user, sizeof user, &length);
  // Taken before the token is closed, as closing may change the last error.
  if (!known) error = LastErrno();
  ::CloseHandle(token);
  if (!known) return false;
  const PSID sid = reinterpret_cast<TOKEN_USER*>(user)->User.Sid;
  // Room for the header and one entry. The entry's struct already counts the SID's first four
  // bytes, so this is slightly more than needed.
  alignas(ACL) unsigned char list[sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + SECURITY_MAX_SID_SIZE];
  auto* acl = reinterpret_cast<ACL*>(list);
  if (!::InitializeAcl(acl, sizeof list, ACL_REVISION) ||
      !::AddAccessAllowedAce(acl, ACL_REVISION, FILE_ALL_ACCESS, sid)) {
    error = LastErrno();
    return false;
  }
  // PROTECTED_DACL_SECURITY_INFORMATION cuts off the folder's entries; without it they would be
  // added to this single one. The call returns its error code directly and does not set the last
  // error.
  const DWORD code = ::SetNamedSecurityInfoW(
      path, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
      nullptr, nullptr, acl, nullptr);
  if (code != ERROR_SUCCESS) {
    error = ErrnoOf(code);
    return false;
  }
  return true;
}

// Writes everything to a temporary file beside the target and renames it over the target only when
// each step has worked. Until then the old file is untouched, so a failure or a crash leaves
// either the old contents or the new, not a mixture.
ReplaceResult ReplaceWholeFile(const char* path, const void* data, std::size_t size,
                               FileAccess access) {
  WidePath target;
  int error = 0;
  if (!Widen(path, target, error)) {
    return Failed(error == ENAMETOOLONG ? "its path is too long" : "its name is not UTF-8", error);
  }
  const FileStatus old = StatusOf(path);
  if (old.kind == FileKind::Missing && old.error != ENOENT) {
    return Failed("it cannot be looked at", old.error);
  }
  if (old.kind != FileKind::Missing) {
    if (old.kind != FileKind::Regular) return Failed(NotReplacedCause(old.kind));
    // A file that is there but cannot be read may hold what the game could
    // not see: it is not written over.
    const HANDLE probe = OpenToLookAt(target.text, GENERIC_READ);
    if (probe == INVALID_HANDLE_VALUE) {
      return Failed("it cannot be read, so it is not replaced", LastErrno());
    }
    ::CloseHandle(probe);
  }

  PathBuffer folder;
  const char* base = nullptr;
  SplitPath(path, folder, base);
  PathBuffer temporary;
  WidePath wideTemporary;
  // Beside the target means on the same volume, which the rename needs.
  const HANDLE file = MakeTemporary(folder.text, base, temporary, wideTemporary, error);
  if (file == INVALID_HANDLE_VALUE) return Failed("no temporary file can be made beside it", error);

  const char* cause = nullptr;
  const auto* bytes = static_cast<const unsigned char*>(data);
  // With size 0 the loop is skipped and an empty file is saved. A larger one goes out in pieces of
  // at most 1 GiB, and a short write just goes round again with the rest.
  while (cause == nullptr && size > 0) {
    const DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!::WriteFile(file, bytes, chunk, &written, nullptr)) {
      cause = "writing failed";
      error = LastErrno();
    } else if (written == 0) {
      cause = "writing failed: the system took no more bytes";
    }
    bytes += written;
    size -= written;
  }
  // The data must be on the disk before the rename; otherwise a power cut could leave the new name
  // on a file whose contents never arrived.
  if (cause == nullptr && !::FlushFileBuffers(file)) {
    cause = "syncing to the disk failed";
    error = LastErrno();
  }
  ::CloseHandle(file);
  // Done under the temporary name, so the target never appears with the folder's wider
  // permissions.
  if (cause == nullptr && access == FileAccess::OwnerOnly &&
      !MakeOwnerOnly(wideTemporary.text, error)) {
    cause = "making it the user's alone failed";
  }
  if (cause == nullptr &&
      !PutInPlace(wideTemporary.text, target.text, old.kind == FileKind::Regular,
                  AttributesOf(target.text), error)) {
    cause = "renaming it into place failed";
  }
  // The error was noted when the step failed, so the delete cannot change what is reported.
  if (cause != nullptr) {
    ::DeleteFileW(wideTemporary.text);
    return Failed(cause, error);
  }
  return {};
}

void RemoveLeftovers(const char* folder, const char* name) {
  PathBuffer pattern;
  // Leaves room for the star and the NUL.
  if (!JoinPath(pattern, folder, "/.", name, kTemporaryMark) ||
      std::strlen(pattern.text) + 1 >= sizeof pattern.text) {
    return;
  }
  std::strcat(pattern.text, "*");
  WidePath widePattern;
  int error = 0;
  if (!Widen(pattern.text, widePattern, error)) return;
  WIN32_FIND_DATAW found;
  const HANDLE search = ::FindFirstFileW(widePattern.text, &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    // cFileName holds at most MAX_PATH units and a unit takes at most three bytes in UTF-8, so
    // each name fits.
    char entry[MAX_PATH * 3];
    // The system's pattern also matches a file's short name, so each entry is checked again. The
    // continue still runs FindNextFileW in the loop's condition, so the search moves on.
    if (!Narrow(found.cFileName, entry, sizeof entry) || !IsLeftoverName(entry, name)) continue;
    PathBuffer path;
    WidePath widePath;
    if (!JoinPath(path, folder, "/", entry) || !Widen(path.text, widePath, error)) continue;
    // Unshared: a save that still writes it keeps it open, and this fails.
    const HANDLE handle = ::CreateFileW(widePath.text, GENERIC_READ | DELETE, 0, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) continue;
    // The handle was opened on a link itself, not on what it points to, and the file is deleted
    // through that same handle. So what was checked is what goes, even if the name changes hands
    // in between; it vanishes when the handle is closed.
    if (StatusFromHandle(handle).kind == FileKind::Regular) {
      FILE_DISPOSITION_INFO dispose = {};
      dispose.DeleteFile = TRUE;
      ::SetFileInformationByHandle(handle, FileDispositionInfo, &dispose, sizeof dispose);
    }
    ::CloseHandle(handle);
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
}

SaveLock::SaveLock(const char* folder, const char* name) {
  // A lock file of its own, unshared while a save holds it and gone with
  // its handle, even when the program is killed.
  PathBuffer path;
  WidePath wide;
  int error = 0;
  if (!JoinPath(path, folder, "/.", name, ".hb-lock") || !Widen(path.text, wide, error)) return;
  // A hundred tries 10 ms apart wait about a second for another save. After that the constructor
  // returns without setting held_, so the caller has to check whether it has the lock.
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (lockFailure != 0) return;
    const HANDLE handle = ::CreateFileW(wide.text, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                        FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      handle_ = reinterpret_cast<std::intptr_t>(handle);
      held_ = true;
      return;
    }
    const DWORD code = ::GetLastError();
    // A sharing violation means another save holds the file; access denied also comes up while a
    // closed lock file is still being deleted. Both can pass with waiting, other errors will not.
    if (code != ERROR_SHARING_VIOLATION && code != ERROR_ACCESS_DENIED) return;
    ::Sleep(10);
  }
}

SaveLock::~SaveLock() {
  // Closing the handle also deletes the lock file, which lets the next save in.
  if (handle_ != -1) ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

// The first step: Prepare, then Begin, then writing to the stream, then Finish to keep the result
// or Abandon to drop it. For an ordinary file this only checks and creates nothing, so a bad path
// is reported before any work is done.
bool OutputFile::Prepare(const char* path) {
  Abandon();  // whatever was open goes; prepared_ starts false
  target_ = path;
  WidePath wide;
  int error = 0;
  if (!Widen(path, wide, error)) {
    return Fail(error == ENAMETOOLONG ? "its path is too long" : "its name is not UTF-8", error);
  }
  const FileStatus old = StatusOf(path);
  if (old.kind == FileKind::Missing && old.error != ENOENT) {
    return Fail("it cannot be looked at", old.error);
  }
  hadOld_ = old.kind != FileKind::Missing;
  if (old.kind == FileKind::Directory) return Fail("it is a directory", EISDIR);
  if (hadOld_ && old.kind != FileKind::Regular) {
    // A device (NUL, CON) or a pipe is written as it is.
    const HANDLE handle =
        ::CreateFileW(wide.text, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return Fail("it cannot be opened", LastErrno());
    inPlace_ = true;
    inPlaceHandle_ = reinterpret_cast<std::intptr_t>(handle);
    prepared_ = true;
    return true;
  }
  inPlace_ = false;
  // The attributes are kept for Finish, which gives them to the new file.
  oldMode_ = hadOld_ ? AttributesOf(wide.text) : 0;
  // Stricter than ReplaceWholeFile, which replaces read-only files.
  if (hadOld_ && (oldMode_ & FILE_ATTRIBUTE_READONLY) != 0) {
    return Fail("it cannot be written", EACCES);
  }
  PathBuffer folder;
  const char* base = nullptr;
  SplitPath(path, folder, base);
  const FileStatus folderStatus = StatusOf(folder.text);
  if (folderStatus.kind == FileKind::Missing) {
    return Fail("its folder is not there", folderStatus.error);
  }
  if (folderStatus.kind != FileKind::Directory) return Fail("its folder is not there", ENOTDIR);
  prepared_ = true;
  return true;
}

bool OutputFile::Begin() {
  if (!prepared_) return Fail("it was not looked at first", EINVAL);
  // A second call keeps the open stream and what was written to it.
  if (stream_ != nullptr) return true;
  HANDLE handle = INVALID_HANDLE_VALUE;
  int error = 0;
  if (inPlace_) {
    handle = reinterpret_cast<HANDLE>(inPlaceHandle_);
    // The handle now belongs to this call and soon to the stream; left here, Abandon would close
    // it a second time.
    inPlaceHandle_ = -1;
  } else {
    PathBuffer folder;
    const char* base = nullptr;
    SplitPath(target_.c_str(), folder, base);
    PathBuffer temporary;
    WidePath wideTemporary;
    handle = MakeTemporary(folder.text, base, temporary, wideTemporary, error);
    if (handle == INVALID_HANDLE_VALUE) {
      return Fail("no temporary file can be made beside it", error);
    }
    // Noted before the stream is made, so that Abandon can delete the file if that fails.
    temporary_ = temporary.text;
  }
  // From here the descriptor owns the handle, and after _fdopen the stream owns the descriptor, so
  // only the outermost one may be closed.
  const int fd = ::_open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_WRONLY | _O_BINARY);
  if (fd >= 0) stream_ = ::_fdopen(fd, "wb");
  if (stream_ == nullptr) {
    // Saved first, as the closing below may change errno.
    error = errno;
    if (fd >= 0) {
      ::_close(fd);
    } else {
      ::CloseHandle(handle);
    }
    Abandon();
    return Fail("it cannot be opened", error);
  }
  return true;
}

// Returns 0 or an errno number. The first error wins, and any error keeps the old file and deletes
// the temporary one.
int OutputFile::Finish() {
  if (stream_ == nullptr) {
    Abandon();
    return EIO;
  }
  int error = FlushStream(stream_);
  // fclose can fail on the last buffered bytes. EIO stands in when errno is 0, so that the failure
  // is not read as success. The close must also come before the rename, because the temporary file
  // is unshared.
  if (std::fclose(stream_) != 0 && error == 0) error = errno != 0 ? errno : EIO;
  stream_ = nullptr;
  if (!inPlace_) {
    WidePath wideTemporary, wideTarget;
    if (!Widen(temporary_.c_str(), wideTemporary, error) ||
        !Widen(target_.c_str(), wideTarget, error)) {
      error = error != 0 ? error : EINVAL;
    }
    if (error == 0) {
      // The returned bool is not needed: PutInPlace sets error when the move fails, and never to
      // 0.
      PutInPlace(wideTemporary.text, wideTarget.text, hadOld_, static_cast<DWORD>(oldMode_), error);
    }
    if (error != 0) ::DeleteFileW(wideTemporary.text);
    // Forgotten here, so that a later Abandon does not try to delete it.
    temporary_.clear();
  }
  prepared_ = false;
  return error;
}

// Drops whatever is open and returns to the state before Prepare. Everything is reset, so calling
// it again does nothing. Bytes already sent to a device or pipe cannot be taken back.
void OutputFile::Abandon() {
  // Closed before the delete below, which would fail on a file still open unshared.
  if (stream_ != nullptr) std::fclose(stream_);
  stream_ = nullptr;
  if (inPlaceHandle_ != -1) ::CloseHandle(reinterpret_cast<HANDLE>(inPlaceHandle_));
  inPlaceHandle_ = -1;
  if (!temporary_.empty()) {
    WidePath wide;
    int error = 0;
    if (Widen(temporary_.c_str(), wide, error)) ::DeleteFileW(wide.text);
  }
  temporary_.clear();
  prepared_ = false;
}

// Nothing to set up: Windows sends no signal for a write past a limit, and the failed call reports
// the error itself.
void TakeWriteLimitsAsErrors() {}

// SaveLock only compares the value with 0, before each try; 0 makes locks work again.
void FailLocksForTesting(int error) { lockFailure = error; }

std::string ProgramFolder() {
  WidePath path;
  const DWORD n = ::GetModuleFileNameW(nullptr, path.text, static_cast<DWORD>(kPathCapacity));
  // A path that is too long comes back cut off, with n equal to the capacity, so that counts as
  // failure too. The current folder stands in.
  if (n == 0 || n >= static_cast<DWORD>(kPathCapacity)) return ".";
  std::string folder = Narrow(path.text);
  const std::size_t slash = LastSeparator(folder);
  return slash == std::string::npos ? "." : folder.substr(0, slash);
}

const char* const kDataHomeHelp =
    "  --data-home                 keep the high scores and settings in "
    "%APPDATA%\\hatakebuster,\n"
    "                              made if missing\n";

std::string UserDataFolder() {
  // Read as UTF-16, because the narrow environment uses the system's code page and could lose
  // letters of the user's name.
  const wchar_t* appData = ::_wgetenv(L"APPDATA");
  if (appData == nullptr || appData[0] == L'\0') return {};
  const std::string folder = Narrow(appData);
  // A relative value would make the folder depend on where the game was started, so it counts as
  // unset.
  if (!IsAbsolutePath(folder)) return {};
  return JoinFolder(folder, "hatakebuster");
}

// In text mode the runtime would write each line feed as CR LF and so change binary output.
void UseBinaryStandardStreams() {
  ::_setmode(::_fileno(stdout), _O_BINARY);
  ::_setmode(::_fileno(stderr), _O_BINARY);
}

CommandLineWords::CommandLineWords(int argc, char** argv) {
  int count = 0;
  // argv is in the system's code page and may have lost letters, so the words are split again from
  // the UTF-16 command line. argv serves only if that fails.
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wide == nullptr) {
    for (int i = 0; i < argc; ++i) storage_.emplace_back(argv[i]);
  } else {
    for (int i = 0; i < count; ++i) storage_.push_back(Narrow(wide[i]));
    ::LocalFree(wide);
  }
  // A separate pass, once storage_ is complete: a vector that grows moves its strings, and
  // pointers taken earlier could dangle.
  for (const std::string& word : storage_) words_.push_back(word.c_str());
}

}  // namespace hb
