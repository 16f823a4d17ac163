// The browser build's page folder (--web-root), served under /web/: a root
// that stays a root. It is resolved once when the server starts; every
// request opens its file component by component below it without following
// a symbolic link, so that nothing outside it is ever read, and only the
// page's own kinds of file (by extension), with plain names, are served,
// whole and bounded.
//
// A browser that accepts gzip gets the file's gzipped twin, NAME.gz, where
// the folder has one at least as new as the file (scripts/web.sh makes
// them). Every answer carries an ETag (of the bytes sent) and the file's
// Last-Modified, and a request that already holds them is answered 304. A
// name that carries its content's hash (Hashed) may be kept for a year
// unasked; every other file (index.html, the service worker) is asked for
// again each time.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "server/http.h"

namespace hb::server {

class WebRoot {
 public:
  // Throws std::runtime_error with one line when `folder` is not a folder.
  explicit WebRoot(const std::string& folder);
  ~WebRoot();
  WebRoot(const WebRoot&) = delete;
  WebRoot& operator=(const WebRoot&) = delete;

  // Answers `request` (a GET or HEAD) for the file at `relative` (the path
  // below /web/, decoded; empty or ending in '/' means its index.html):
  // 200 with it, 304, or 404.
  void Serve(const HttpRequest& request, const std::string& relative, HttpResponse& response);

  // The Content-Security-Policy of the page's files.
  static const char* Policy();
  // Whether a file's name carries a hash of its content: STEM.HEX.EXT, where
  // HEX is 8 to 64 lower-case hexadecimal digits ("hatakebuster.3f9a1c0d.wasm").
  static bool Hashed(std::string_view name);

 private:
  // A file as it was read: which file and version it was, its bytes and
  // their ETag.
  struct Entry {
    std::uint64_t device = 0, inode = 0;
    std::int64_t size = 0, modifiedNs = 0;
    std::string bytes;
    std::string etag;
  };
  // The regular file at `name` as it stands now (from the cache, or read
  // into it), or nullptr with the reason in `why`.
  std::shared_ptr<const Entry> Load(const std::string& name, std::string& why);
  // The open file at `relative`, or -1.
  int Open(const std::string& relative) const;

  std::string path_;
  int rootFd_ = -1;
  std::mutex cacheMutex_;
  std::map<std::string, std::shared_ptr<const Entry>, std::less<>> cache_;
  std::size_t cachedBytes_ = 0;
};

}  // namespace hb::server
