#include "server/web_root.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <stdexcept>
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

constexpr const char* kRevalidate = "no-cache";
constexpr const char* kImmutable = "public, max-age=31536000, immutable";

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

// A strong ETag of the bytes: the first 128 bits of their SHA-256, so that
// the same file has the same tag on every server and after every build, and
// a file and its gzipped twin have different ones.
std::string EtagOf(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1 ||
      length < 16) {
    throw std::runtime_error("SHA-256 failed");
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string tag = "\"";
  for (int i = 0; i < 16; ++i) {
    tag += kHex[digest[i] >> 4];
    tag += kHex[digest[i] & 15];
  }
  return tag + "\"";
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Calls `each` with every element of a comma-separated header list, trimmed.
template <typename Each>
void ForEachElement(std::string_view list, Each each) {
  while (true) {
    const std::size_t comma = list.find(',');
    const std::string_view element = Trim(list.substr(0, comma));
    if (!element.empty()) each(element);
    if (comma == std::string_view::npos) return;
    list.remove_prefix(comma + 1);
  }
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Whether an Accept-Encoding header takes gzip: named (or x-gzip), or "*",
// with a weight above 0; the name's own weight counts before "*"'s.
bool AcceptsGzip(const std::string* header) {
  if (header == nullptr) return false;
  int named = -1, any = -1;  // -1: not listed; else 0 or 1 (a weight above 0)
  ForEachElement(*header, [&](std::string_view element) {
    const std::size_t semicolon = element.find(';');
    const std::string_view coding = Trim(element.substr(0, semicolon));
    int accepted = 1;
    if (semicolon != std::string_view::npos) {
      std::string_view weight = Trim(element.substr(semicolon + 1));
      if (weight.size() >= 2 && (weight[0] == 'q' || weight[0] == 'Q') && weight[1] == '=') {
        weight.remove_prefix(2);
        // 0, 0., 0.0, 0.00, 0.000: refused; anything else is a weight above 0.
        accepted = weight.find_first_not_of("0.") == std::string_view::npos ? 0 : 1;
      }
    }
    if (EqualsIgnoringCase(coding, "gzip") || EqualsIgnoringCase(coding, "x-gzip")) {
      named = accepted;
    } else if (coding == "*") {
      any = accepted;
    }
  });
  return named >= 0 ? named == 1 : any == 1;
}

// Whether an If-None-Match header names `etag` (weak comparison) or is "*".
bool NoneMatchHolds(std::string_view header, const std::string& etag) {
  bool found = false;
  ForEachElement(header, [&](std::string_view element) {
    if (element.starts_with("W/")) element.remove_prefix(2);
    if (element == "*" || element == etag) found = true;
  });
  return found;
}

constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// An HTTP date (IMF-fixdate): "Sun, 06 Nov 1994 08:49:37 GMT".
std::string HttpDate(std::time_t seconds) {
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[40];
  std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[utc.tm_wday],
                utc.tm_mday, kMonths[utc.tm_mon], utc.tm_year + 1900, utc.tm_hour, utc.tm_min,
                utc.tm_sec);
  return text;
}

// Reads an IMF-fixdate; false for anything else (the obsolete forms, which
// browsers no longer send, are ignored as the standard allows).
bool ParseHttpDate(std::string_view text, std::time_t& seconds) {
  // "Sun, 06 Nov 1994 08:49:37 GMT"
  //  0123456789012345678901234567
  if (text.size() != 29 || text.substr(3, 2) != ", " || text[7] != ' ' || text[11] != ' ' ||
      text[16] != ' ' || text[19] != ':' || text[22] != ':' || text.substr(25) != " GMT") {
    return false;
  }
  const auto number = [&](std::size_t at, std::size_t digits, int& out) {
    out = 0;
    for (std::size_t i = at; i < at + digits; ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
      out = out * 10 + (text[i] - '0');
    }
    return true;
  };
  std::tm utc{};
  int month = -1;
  for (int i = 0; i < 12; ++i) {
    if (text.substr(8, 3) == kMonths[i]) month = i;
  }
  int year = 0;
  if (month < 0 || !number(5, 2, utc.tm_mday) || !number(12, 4, year) ||
      !number(17, 2, utc.tm_hour) || !number(20, 2, utc.tm_min) || !number(23, 2, utc.tm_sec) ||
      utc.tm_mday < 1 || utc.tm_mday > 31 || utc.tm_hour > 23 || utc.tm_min > 59 ||
      utc.tm_sec > 60 || year < 1970) {
    return false;
  }
  utc.tm_mon = month;
  utc.tm_year = year - 1900;
  seconds = timegm(&utc);
  return seconds != static_cast<std::time_t>(-1);
}

// Whether the request's target, as sent, names its file plainly: the page
// asks for its files by their own names, so an escape (%2e%2e, %2F, ...) in
// the path is nobody's file.
bool PlainTarget(const std::string& target) {
  const std::string_view path = std::string_view(target).substr(0, target.find('?'));
  return path.find('%') == std::string_view::npos;
}

// A name's component: letters, digits, '.', '_' and '-', not starting with
// a dot (no ".", "..", or hidden file).
bool PlainComponent(std::string_view part) {
  if (part.empty() || part.front() == '.') return false;
  for (const char c : part) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '_' || c == '-';
    if (!plain) return false;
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

bool WebRoot::Hashed(std::string_view name) {
  name = name.substr(name.rfind('/') + 1);
  const std::size_t extension = name.rfind('.');
  if (extension == std::string_view::npos || extension == 0) return false;
  const std::size_t hash = name.rfind('.', extension - 1);
  if (hash == std::string_view::npos || hash == 0) return false;
  const std::string_view digits = name.substr(hash + 1, extension - hash - 1);
  return digits.size() >= 8 && digits.size() <= 64 &&
         digits.find_first_not_of("0123456789abcdef") == std::string_view::npos;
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
    if (!PlainComponent(part)) return -1;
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

std::shared_ptr<const WebRoot::Entry> WebRoot::Load(const std::string& name, std::string& why) {
  const int fd = Open(name);
  if (fd < 0) {
    why = "no such file below the web root";
    return nullptr;
  }
  struct stat status {};
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size > kMaxFileBytes) {
    close(fd);
    why = "not a regular file of at most 64 MB";
    return nullptr;
  }
  const auto device = static_cast<std::uint64_t>(status.st_dev);
  const auto inode = static_cast<std::uint64_t>(status.st_ino);
  const std::int64_t modifiedNs =
      static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
  {
    std::lock_guard lock(cacheMutex_);
    auto it = cache_.find(name);
    if (it != cache_.end() && it->second->device == device && it->second->inode == inode &&
        it->second->size == status.st_size && it->second->modifiedNs == modifiedNs) {
      close(fd);
      return it->second;
    }
  }
  auto entry = std::make_shared<Entry>();
  entry->device = device;
  entry->inode = inode;
  entry->size = status.st_size;
  entry->modifiedNs = modifiedNs;
  const bool read = ReadWhole(fd, status.st_size, entry->bytes);
  close(fd);
  if (!read) {
    why = "the file could not be read";
    return nullptr;
  }
  entry->etag = EtagOf(entry->bytes);
  std::lock_guard lock(cacheMutex_);
  auto it = cache_.find(name);
  if (it != cache_.end()) {
    cachedBytes_ -= it->second->bytes.size();
    cache_.erase(it);
  }
  if (cachedBytes_ + entry->bytes.size() > kMaxCachedBytes) {
    cache_.clear();
    cachedBytes_ = 0;
  }
  cachedBytes_ += entry->bytes.size();
  cache_.emplace(name, entry);
  return entry;
}

void WebRoot::Serve(const HttpRequest& request, const std::string& relative,
                    HttpResponse& response) {
  const std::string name =
      relative.empty() || relative.back() == '/' ? relative + "index.html" : relative;
  const char* type = TypeOf(name);
  if (type == nullptr) {
    NotFound(response, "not a kind of file the page uses");
    return;
  }
  if (!PlainTarget(request.target)) {
    NotFound(response, "an escape in a page file's name");
    return;
  }
  std::string why;
  const std::shared_ptr<const Entry> file = Load(name, why);
  if (!file) {
    NotFound(response, why);
    return;
  }
  // The gzipped twin, where one is there and not older than the file (one
  // older would be of a file since rebuilt).
  std::shared_ptr<const Entry> sent = file;
  if (AcceptsGzip(request.Header("accept-encoding"))) {
    std::string none;
    std::shared_ptr<const Entry> packed = Load(name + ".gz", none);
    if (packed && packed->modifiedNs >= file->modifiedNs) sent = std::move(packed);
  }

  response.headers.emplace_back("ETag", sent->etag);
  response.headers.emplace_back("Last-Modified",
                                HttpDate(static_cast<std::time_t>(file->modifiedNs / 1000000000)));
  response.headers.emplace_back("Cache-Control", Hashed(name) ? kImmutable : kRevalidate);
  response.headers.emplace_back("Vary", "Accept-Encoding");
  response.headers.emplace_back("Content-Security-Policy", Policy());

  // If-None-Match decides where it is sent; If-Modified-Since only without it.
  bool unchanged = false;
  if (const std::string* tags = request.Header("if-none-match")) {
    unchanged = NoneMatchHolds(*tags, sent->etag);
  } else if (const std::string* since = request.Header("if-modified-since")) {
    std::time_t seconds = 0;
    unchanged = ParseHttpDate(*since, seconds) && file->modifiedNs / 1000000000 <= seconds;
  }
  if (unchanged) {
    response.status = 304;
    return;
  }
  response.status = 200;
  response.contentType = type;
  if (sent != file) response.headers.emplace_back("Content-Encoding", "gzip");
  response.sharedBody = std::shared_ptr<const std::string>(sent, &sent->bytes);
}

}  // namespace hb::server
