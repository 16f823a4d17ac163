// What every system's file calls share.
#include "system/files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "system/path_buffer.h"

namespace hb {
namespace {

// mkstemp's six random characters.
constexpr int kTemporaryLetters = 6;

// The ranges are spelled out so that the locale has no say in what counts as a letter.
bool IsTemporaryLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// What a file that is not a regular file is, in the words of the two causes.
struct KindCauses {
  const char* notRegular;
  const char* notReplaced;
};

// The texts are literals, so callers may keep the pointers for as long as they like. Regular and
// Missing get the default wording as well.
KindCauses CausesOf(FileKind kind) {
  switch (kind) {
    case FileKind::Fifo:
      return {"it is a FIFO, not a regular file",
              "it is a FIFO, not a regular file, and is left as it is"};
    case FileKind::Directory:
      return {"it is a directory, not a regular file",
              "it is a directory, not a regular file, and is left as it is"};
    case FileKind::CharacterDevice:
    case FileKind::BlockDevice:
      return {"it is a device, not a regular file",
              "it is a device, not a regular file, and is left as it is"};
    case FileKind::Socket:
      return {"it is a socket, not a regular file",
              "it is a socket, not a regular file, and is left as it is"};
    default:
      return {"it is not a regular file", "it is not a regular file and is left as it is"};
  }
}

}  // namespace

const char* NotRegularCause(FileKind kind) { return CausesOf(kind).notRegular; }

const char* NotReplacedCause(FileKind kind) { return CausesOf(kind).notReplaced; }

OutputFile::~OutputFile() { Abandon(); }

// Returns false so that a caller can record the failure and leave in one statement. Only the
// pointer is kept, so `cause` must outlive this object.
bool OutputFile::Fail(const char* cause, int error) {
  cause_ = cause;
  error_ = error;
  return false;
}

int FlushStream(std::FILE* stream) {
  // Cleared first, so that an error left by some earlier call is not reported as this flush's.
  errno = 0;
  if (std::fflush(stream) != 0) return errno != 0 ? errno : EIO;
  return std::ferror(stream) ? EIO : 0;  // an earlier write failed
}

std::size_t LastSeparator(std::string_view path) { return path.find_last_of(kPathSeparators); }

// Trailing separators are dropped only down to the root: "saves//" and "a" give "saves/a", while
// "/" keeps its one. An empty folder gives the bare name, which stays relative.
std::string JoinFolder(std::string_view folder, std::string_view name) {
  const auto isSeparator = [](char c) {
    return std::string_view(kPathSeparators).find(c) != std::string_view::npos;
  };
  std::size_t end = folder.size();
  const std::size_t root = PathRootLength(folder);
  while (end > root && isSeparator(folder[end - 1])) --end;
  std::string joined(folder.substr(0, end));
  // The index picks the last separator before the terminating zero: '/' on POSIX systems, '\\' on
  // Windows.
  if (!joined.empty() && !isSeparator(joined.back()))
    joined += kPathSeparators[sizeof kPathSeparators - 2];
  joined += name;
  return joined;
}

// False when the text was cut short, in which case `out` holds only part of the path. None of the
// pieces may lie inside `out`, which is written while they are read.
bool JoinPath(PathBuffer& out, const char* a, const char* b, const char* c, const char* d) {
  const int n = std::snprintf(out.text, sizeof out.text, "%s%s%s%s", a, b, c, d);
  return n >= 0 && static_cast<std::size_t>(n) < sizeof out.text;
}

// "saves/x" gives "saves" and "x", "/x" gives "/" and "x", and "x" gives "." and "x". `name`
// points into `path` and lives no longer than it. The folder is copied without a length check, so
// `path` must fit a PathBuffer.
void SplitPath(const char* path, PathBuffer& folder, const char*& name) {
  const std::size_t slash = LastSeparator(path);
  if (slash == std::string_view::npos) {
    std::strcpy(folder.text, ".");
    name = path;
    return;
  }
  const std::size_t length = slash == 0 ? 1 : slash;
  std::memcpy(folder.text, path, length);
  folder.text[length] = '\0';
  name = path + slash + 1;
}

bool IsLeftoverName(const char* entry, const char* name) {
  const std::size_t length = std::strlen(name);
  const std::size_t markLength = sizeof kTemporaryMark - 1;
  // The order matters: the mark is looked for only once the name has matched, so the comparison
  // never starts beyond the entry's end.
  if (entry[0] != '.' || std::strncmp(entry + 1, name, length) != 0 ||
      std::strncmp(entry + 1 + length, kTemporaryMark, markLength) != 0) {
    return false;
  }
  const char* letters = entry + 1 + length + markLength;
  // An entry that is too short fails at its terminating zero, which is no letter, before anything
  // past it is read.
  for (int i = 0; i < kTemporaryLetters; ++i) {
    if (!IsTemporaryLetter(letters[i])) return false;
  }
  return letters[kTemporaryLetters] == '\0';
}

}  // namespace hb
