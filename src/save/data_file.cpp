#include "save/data_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace hb {
namespace {

void PutLittleEndian(std::uint8_t* out, std::int32_t value) {
  const auto bits = static_cast<std::uint32_t>(value);
  for (int b = 0; b < 4; ++b) out[b] = static_cast<std::uint8_t>(bits >> (8 * b));
}

std::int32_t GetLittleEndian(const std::uint8_t* in) {
  std::uint32_t bits = 0;
  for (int b = 0; b < 4; ++b) bits |= static_cast<std::uint32_t>(in[b]) << (8 * b);
  return static_cast<std::int32_t>(bits);
}

bool WriteAll(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

mode_t CurrentUmask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

std::string DirectoryOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

bool ReadInt32File(const std::string& path, std::int32_t* values, int count) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  for (int i = 0; i < count; ++i) {
    std::uint8_t bytes[4];
    if (std::fread(bytes, 1, 4, file) != 4) break;
    values[i] = GetLittleEndian(bytes);
  }
  std::fclose(file);
  return true;
}

bool WriteInt32File(const std::string& path, const std::int32_t* values, int count) {
  std::uint8_t bytes[64];
  if (count < 0 || count * 4 > static_cast<int>(sizeof bytes)) return false;
  for (int i = 0; i < count; ++i) PutLittleEndian(bytes + 4 * i, values[i]);

  std::string temporary = path + ".XXXXXX";
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) return false;
  bool ok = WriteAll(fd, bytes, static_cast<std::size_t>(count) * 4) && ::fsync(fd) == 0;
  // mkstemp makes the file private; saved files are ordinary ones.
  ok = ok && ::fchmod(fd, 0644 & ~CurrentUmask()) == 0;
  ok = (::close(fd) == 0) && ok;
  if (ok) ok = std::rename(temporary.c_str(), path.c_str()) == 0;
  if (!ok) {
    ::unlink(temporary.c_str());
    return false;
  }
  // Make the rename itself durable.
  const int dir = ::open(DirectoryOf(path).c_str(), O_RDONLY | O_DIRECTORY);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

}  // namespace hb
