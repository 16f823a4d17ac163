#include "server/web_root.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace hb::server {
namespace {

// The page's files: its HTML, scripts, WebAssembly, preloaded data, styles,
// pictures and the music it fetches after the title. A build folder's other files (CMakeCache.txt,
// compile_commands.json, ...) are not among them.
struct Kind {
  const char* extension;
  const char* type;
};
constexpr Kind kKinds[] = {
    {".html", "text/html; charset=utf-8"},
    {".js", "text/javascript; charset=utf-8"},
    {".mjs", "text/javascript; charset=utf-8"},
    {".wasm", "application/wasm"},
    {".data", "application/octet-stream"},
    {".css", "text/css; charset=utf-8"},
    {".png", "image/png"},
    {".ico", "image/x-icon"},
    {".webmanifest", "application/manifest+json"},
    {".ogg", "audio/ogg"},
};

// A file larger than this is not served (the page's data is a few MB).
constexpr std::int64_t kMaxFileBytes = 64 * 1024 * 1024;
// What the cache of files keeps at most; past it, it starts again.
constexpr std::size_t kMaxCachedBytes = 96 * 1024 * 1024;

const char* TypeOf(std::string_view name) {
  for (const Kind& kind : kKinds) {
    const std::string_view extension = kind.extension;
    if (name.size() > extension.size() && name.ends_with(extension)) return kind.type;
  }
  return nullptr;
}

void NotFound(HttpResponse& response, const std::string& why) {
  SetJsonError(response, 404, "not found");
  response.logNote = why;
}

bool ReadWhole(int fd, std::int64_t size, std::string& bytes) {
  bytes.resize(static_cast<std::size_t>(size));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

const char* WebRoot::Policy() {
  // The page runs its own scripts (one inline) and its WebAssembly, draws
  // into a canvas, keeps its saves in IndexedDB and fetches only from this
  // server.
  return "default-src 'self'; script-src 'self' 'unsafe-inline' 'wasm-unsafe-eval'; "
         "style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; media-src 'self' blob:; "
         "connect-src 'self'; worker-src 'self' blob:; object-src 'none'; base-uri 'none'; "
         "form-action 'self'; frame-ancestors 'none'";
}

WebRoot::WebRoot(const std::string& folder) {
  char resolved[PATH_MAX];
  if (realpath(folder.c_str(), resolved) == nullptr) {
    throw std::runtime_error("--web-root " + folder + ": " + std::strerror(errno));
  }
  path_ = resolved;
  rootFd_ = open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (rootFd_ < 0) {
    throw std::runtime_error("--web-root " + folder + ": " + std::strerror(errno));
  }
}

WebRoot::~WebRoot() {
  if (rootFd_ >= 0) close(rootFd_);
}

int WebRoot::Open(const std::string& relative) const {
  std::vector<std::string_view> parts;
  std::string_view rest = relative;
  while (true) {
    const std::size_t slash = rest.find('/');
    parts.push_back(rest.substr(0, slash));
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  for (const std::string_view part : parts) {
    // No empty, "." or ".." component, no hidden file, no backslash.
    if (part.empty() || part.front() == '.' || part.find('\\') != std::string_view::npos) {
      return -1;
    }
  }
  int fd = rootFd_;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size();
    const std::string name(parts[i]);
    const int flags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | (last ? O_NONBLOCK : O_DIRECTORY);
    const int next = openat(fd, name.c_str(), flags);
    if (fd != rootFd_) close(fd);
    if (next < 0) return -1;
    fd = next;
  }
  return fd;
}

void WebRoot::Serve(const std::string& relative, HttpResponse& response) {
  const std::string name =
      relative.empty() || relative.back() == '/' ? relative + "index.html" : relative;
  const char* type = TypeOf(name);
  if (type == nullptr) {
    NotFound(response, "not a kind of file the page uses");
    return;
  }
  const int fd = Open(name);
  if (fd < 0) {
    NotFound(response, "no such file below the web root");
    return;
  }
  struct stat status {};
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size > kMaxFileBytes) {
    close(fd);
    NotFound(response, "not a regular file of at most 64 MB");
    return;
  }
  Cached found{
      static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
      status.st_size,
      static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec,
      nullptr};
  {
    std::lock_guard lock(cacheMutex_);
    auto it = cache_.find(name);
    if (it != cache_.end() && it->second.device == found.device &&
        it->second.inode == found.inode && it->second.size == found.size &&
        it->second.modifiedNs == found.modifiedNs) {
      found.bytes = it->second.bytes;
    }
  }
  if (!found.bytes) {
    auto bytes = std::make_shared<std::string>();
    const bool read = ReadWhole(fd, status.st_size, *bytes);
    if (!read) {
      close(fd);
      NotFound(response, "the file could not be read");
      return;
    }
    found.bytes = std::move(bytes);
    std::lock_guard lock(cacheMutex_);
    auto it = cache_.find(name);
    if (it != cache_.end()) {
      cachedBytes_ -= it->second.bytes->size();
      cache_.erase(it);
    }
    if (cachedBytes_ + found.bytes->size() > kMaxCachedBytes) {
      cache_.clear();
      cachedBytes_ = 0;
    }
    cachedBytes_ += found.bytes->size();
    cache_[name] = found;
  }
  close(fd);
  response.status = 200;
  response.contentType = type;
  response.sharedBody = std::move(found.bytes);
  response.headers.emplace_back("Cache-Control", "no-cache");
  response.headers.emplace_back("Content-Security-Policy", Policy());
}

}  // namespace hb::server
