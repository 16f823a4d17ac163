/*
 * Moves small arrays of 32-bit integers between memory and a file, in a byte order that does not
 * depend on the machine. Reads and writes pass through a fixed buffer on the stack, which is why
 * both check the count first. Each failure comes back as a DataFileResult with a cause, which
 * ReportDataFileResult can turn into one line on stderr.
 */
#include "save/data_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "system/files.h"
#include "system/path_buffer.h"
#include "system/shown_text.h"

namespace hb {
namespace {

// Enough bytes for any of the game's data files.
constexpr int kMaxValues = 16;

// The result keeps only the pointer to `cause`, so the text must outlive it, as string literals
// do.
DataFileResult Failure(const char* cause, int error = 0) {
  DataFileResult result;
  result.ok = false;
  result.cause = cause;
  result.error = error;
  return result;
}

// Lowest byte first: 258 becomes 2, 1, 0, 0. Shifting the unsigned copy keeps negative values well
// defined.
void PutLittleEndian(std::uint8_t* out, std::int32_t value) {
  const auto bits = static_cast<std::uint32_t>(value);
  for (int b = 0; b < 4; ++b) out[b] = static_cast<std::uint8_t>(bits >> (8 * b));
}

std::int32_t GetLittleEndian(const std::uint8_t* in) {
  std::uint32_t bits = 0;
  for (int b = 0; b < 4; ++b) bits |= static_cast<std::uint32_t>(in[b]) << (8 * b);
  return static_cast<std::int32_t>(bits);
}

}  // namespace

DataFileResult ReadInt32File(const std::string& dir, const char* name, std::int32_t* values,
                             int count) {
  if (count < 0 || count > kMaxValues) return Failure("too many values asked for");
  PathBuffer path;
  if (!JoinPath(path, dir.c_str(), "/", name)) return Failure("its path is too long", ENAMETOOLONG);
  InputFile file;
  if (!file.Open(path.text)) {
    // Only this failure sets `missing`, which keeps the report silent when nothing has been saved
    // yet.
    if (file.Error() == ENOENT) {
      DataFileResult result = Failure("there is no such file", ENOENT);
      result.missing = true;
      return result;
    }
    // The kind of file explains a failed open better than the system error does, so it is named
    // first when it is known to be the obstacle.
    const FileKind kind = file.Status().kind;
    if (kind != FileKind::Missing && kind != FileKind::Regular) {
      return Failure(NotRegularCause(kind));
    }
    return Failure("it cannot be opened", file.Error());
  }
  // An open that succeeds proves nothing about the kind, so it is checked again before reading.
  if (file.Status().kind != FileKind::Regular) return Failure(NotRegularCause(file.Status().kind));
  std::uint8_t bytes[kMaxValues * 4];
  const std::size_t wanted = static_cast<std::size_t>(count) * 4;
  std::size_t got = 0;
  // One read may return fewer bytes than asked for, so it goes on until all are there or the file
  // ends.
  while (got < wanted) {
    const std::int64_t n = file.Read(bytes + got, wanted - got);
    if (n < 0) return Failure("reading failed", file.Error());
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  // Decoding waits until reading is over, so a failure halfway leaves values[] untouched. A file
  // of 10 bytes sets two values; its last 2 bytes are ignored.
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
  if (!JoinPath(path, dir.c_str(), "/", name)) return Failure("its path is too long", ENAMETOOLONG);
  // The whole content is handed over in one call, so the old file is replaced completely or not at
  // all.
  const ReplaceResult replaced = ReplaceWholeFile(path.text, bytes, size);
  if (replaced.cause != nullptr) return Failure(replaced.cause, replaced.error);
  return {};
}

void ReportDataFileResult(const std::string& dir, const char* name, const char* what,
                          const DataFileResult& result) {
  if (result.ok || result.missing) return;
  // One write of the whole line, built without allocating. The folder comes
  // from outside (the current folder or XDG_DATA_HOME): its control
  // characters and bytes that are not UTF-8 are shown as \xNN, as in every
  // other message; a folder longer than a path can be is cut, with "...".
  char folder[kPathCapacity + 4];
  const ShownText shown = ShowText(dir, folder, kPathCapacity + 1);
  // Copies the three dots and their closing zero; the 3 bytes of the buffer not offered to
  // ShowText leave room for them.
  if (!shown.whole) std::memcpy(folder + shown.size, "...", 4);
  char line[sizeof folder + 512];
  std::snprintf(line, sizeof line, "hatakebuster: %s/%s: %s: %s%s%s", folder, name, what,
                result.cause, result.error != 0 ? ": " : "",
                result.error != 0 ? std::strerror(result.error) : "");
  std::fprintf(stderr, "%s\n", line);
}

}  // namespace hb
