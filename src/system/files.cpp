// What every system's file calls share.
#include "system/files.h"

#include <cstring>

namespace hb {
namespace {

// mkstemp's six random characters.
constexpr int kTemporaryLetters = 6;

bool IsTemporaryLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

const char* NotRegularCause(FileKind kind) {
  switch (kind) {
    case FileKind::Fifo:
      return "it is a FIFO, not a regular file";
    case FileKind::Directory:
      return "it is a directory, not a regular file";
    case FileKind::CharacterDevice:
    case FileKind::BlockDevice:
      return "it is a device, not a regular file";
    case FileKind::Socket:
      return "it is a socket, not a regular file";
    default:
      return "it is not a regular file";
  }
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

}  // namespace hb
